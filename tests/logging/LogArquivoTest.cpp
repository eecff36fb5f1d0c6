/*
 * Tests the file log writer TLogArquivo. MontaLinha is checked as a pure function, and the other
 * tests run in a fresh mkdtemp installation folder with a clock the test can move. They require
 * whole CR LF lines and a closing line written last unless the log was deactivated. A lone entry
 * must be written by the caller, while a burst goes to at most one writer thread. Writes are
 * retried while another process holds a flock on the file, and entries are lost silently when the
 * lock persists or the folder is gone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "core/AppPath.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "logging/GlobalVar.h"
#include "logging/LogArquivo.h"

namespace dar {
namespace {

namespace fs = std::filesystem;

// A log source with a name chosen by the test; the source field of each line is the ClassName of
// the object passed.
class TFonte : public TObject {
 public:
  explicit TFonte(std::string nome) : nome_(std::move(nome)) {}
  std::string ClassName() const override { return nome_; }

 private:
  std::string nome_;
};

// The clock the tests move by hand.
TDateTime g_agora;
// Returns g_agora, so installing it with SetClockForTesting lets a test pick every timestamp, e.g.
// one second either side of midnight.
TDateTime RelogioTeste() { return g_agora; }

// An installation folder of its own: the log writer looks for "log/" in it.
class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // kCabecalho expects the version field to read v.29.07zu0, so every file test depends on this
    // call.
    SetVersao(kVersaoSistema);
    // mkdtemp rewrites the six X's in place, so the template must be a writable array. A failure
    // stops the test before any log exists.
    char modelo[] = "/tmp/dar_log_XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    // The trailing slash matters, because the log folder and ArquivoDoDia append "log/" directly.
    pasta_ = std::string(modelo) + "/";
    SetExecutableFolderForTesting(pasta_);
  }
  void TearDown() override {
    // Restores the real clock and folder so no later test inherits them. remove_all with an
    // error_code reports failure through ec instead of throwing.
    SetClockForTesting(nullptr);
    SetExecutableFolderForTesting("");
    std::error_code ec;
    fs::remove_all(pasta_, ec);
  }

  static std::string LeArquivo(const std::string& caminho) {
    // Binary mode keeps CR LF pairs intact for Linhas. A missing file yields an empty string.
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The file's physical lines, each without its CR LF. Fails on a bare LF.
  static std::vector<std::string> Linhas(const std::string& conteudo) {
    std::vector<std::string> r;
    size_t inicio = 0;
    while (inicio < conteudo.size()) {
      const size_t fim = conteudo.find("\r\n", inicio);
      // Text after the last CR LF, such as a bare LF line or a partial write, fails the test
      // instead of being dropped.
      if (fim == std::string::npos) {
        ADD_FAILURE() << "line without CR LF: " << conteudo.substr(inicio);
        break;
      }
      r.push_back(conteudo.substr(inicio, fim - inicio));
      // The +2 skips both CR and LF; two adjacent CR LFs yield an empty line.
      inicio = fim + 2;
    }
    return r;
  }
  std::string ArquivoDoDia(const std::string& prefixo, const char* yyyymmdd) const {
    // E.g. prefix Loja and 20240131 give <pasta>log/LogLoja20240131.txt.
    return pasta_ + "log/Log" + prefixo + yyyymmdd + ".txt";
  }

  std::string pasta_;
};

// Header of one line up to the source field: date, version, thread, level.
const std::regex kCabecalho(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d v\.29\.07zu0 [0-9A-F]{8} (DEBUG |INFO  |ALERTA|ERRO  ) : \[)");

// MontaLinha takes the date, version and thread id as arguments, so exact lines can be compared.
// Levels are padded to six characters, and an empty source becomes a bare asterisk with no
// padding.
TEST(LinhaLogTest, LineFormatForEachLevelAndSource) {
  const TDateTime quando = EncodeDateTime(2024, 1, 31, 14, 5, 9);
  struct Case {
    TTipoLog nivel;
    const char* fonte;
    const char* esperado;
  };
  // The thread id 0x1F2C is printed as eight upper-case hex digits: 00001F2C.
  const Case cases[] = {
      {TTipoLog::Info, "TThreadFila",
       "2024-01-31 14:05:09 v.29.07zu0 00001F2C INFO   : [TThreadFila                     ] texto"},
      {TTipoLog::Debug, "TDarozedArezuzaRera",
       "2024-01-31 14:05:09 v.29.07zu0 00001F2C DEBUG  : [TDarozedArezuzaRera             ] texto"},
      {TTipoLog::Alerta, "TDMFilaIntegracao",
       "2024-01-31 14:05:09 v.29.07zu0 00001F2C ALERTA : [TDMFilaIntegracao               ] texto"},
      {TTipoLog::Erro, "",
       "2024-01-31 14:05:09 v.29.07zu0 00001F2C ERRO   : [*] texto"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TLogArquivo::MontaLinha(quando, "v.29.07zu0", 0x1F2C, c.nivel, c.fonte, "texto"),
              c.esperado);
}

// A 31-character name gets one space, 32 gets none, and 33 is written whole rather than cut. For
// the thread field, 0xABCDEF012 has nine hex digits, so the leading A is dropped, leaving BCDEF012
// after the version.
TEST(LinhaLogTest, SourceIsPaddedToThirtyTwoAndLongerNamesAreKeptWhole) {
  for (const size_t tamanho : {31u, 32u, 33u}) {
    const std::string nome(tamanho, 'T');
    const std::string linha =
        TLogArquivo::MontaLinha(TDateTime(0), "v", 0, TTipoLog::Info, nome, "x");
    const size_t abre = linha.find('[');
    const size_t fecha = linha.find(']');
    const std::string campo = linha.substr(abre + 1, fecha - abre - 1);
    EXPECT_EQ(campo, tamanho < 32 ? nome + std::string(32 - tamanho, ' ') : nome) << tamanho;
    EXPECT_EQ(linha.substr(fecha), "] x");
  }
  // The thread field keeps the low 32 bits, as eight upper-case digits.
  EXPECT_EQ(TLogArquivo::MontaLinha(TDateTime(0), "v", 0xABCDEF012, TTipoLog::Info, "", "x")
                .substr(20, 11),
            "v BCDEF012 ");
}

TEST_F(LogFixture, EntryIsWrittenWholeWithCrLfAndTheClosingLine) {
  TFonte fonte("TThreadFila");
  std::string nome;
  {
    // The inner scope destroys the log, writing the closing line, before the file is read.
    TLogArquivo log("Teste");
    nome = log.NomeLog();
    log.Info(&fonte, "Iniciando Thread de Integração da Fila");
    log.Erro(nullptr, "sem fonte");
  }
  const std::vector<std::string> linhas = Linhas(LeArquivo(nome));
  ASSERT_EQ(linhas.size(), 3u);
  std::map<std::string, int> vistas;
  for (const std::string& l : linhas) {
    EXPECT_TRUE(std::regex_search(l, kCabecalho)) << l;
    // Lines are counted by their tail from " : [" on, so the test needs no particular order of the
    // two entries.
    ++vistas[l.substr(l.find(" : ["))];
  }
  // The expected text holds the single-byte Windows-1252 forms of the accented letters, the
  // encoding the file is written in.
  EXPECT_EQ(vistas[std::string(" : [TThreadFila                     ] Iniciando Thread de Integra\xE7\xE3o da Fila")], 1);
  EXPECT_EQ(vistas[" : [*] sem fonte"], 1);
  // The closing entry is the last one: written after every other has finished.
  EXPECT_EQ(linhas.back().substr(linhas.back().find(" INFO   : [")),
            " INFO   : [TLogArquivo                     ] **** Log finalizado ****");
}

// Finaliza writes the closing line once. A later entry and a second Finaliza add nothing and start
// no thread, so the file keeps one line.
TEST_F(LogFixture, EntriesAfterTheClosingLineAreDropped) {
  TLogArquivo log("Teste");
  log.Finaliza();
  const long threads = log.ThreadsIniciadas();
  log.Erro(nullptr, "tarde demais");
  log.Finaliza();
  EXPECT_EQ(log.ThreadsIniciadas(), threads);
  const auto linhas = Linhas(LeArquivo(log.NomeLog()));
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find("**** Log finalizado ****"), std::string::npos);
}

TEST_F(LogFixture, FileNameFollowsTheDayAndSwitchesAtMidnight) {
  // One second before midnight: the name follows the clock per entry, so moving the clock makes
  // the next entry open the next day's file.
  g_agora = EncodeDateTime(2024, 1, 31, 23, 59, 59);
  SetClockForTesting(RelogioTeste);
  TFonte fonte("TFonte");
  {
    TLogArquivo log("Loja");
    EXPECT_EQ(log.NomeLog(), ArquivoDoDia("Loja", "20240131"));
    log.Info(&fonte, "antes");
    // Ensures "antes" is written under the old date before the clock moves.
    log.AguardaPendentes();
    g_agora = EncodeDateTime(2024, 2, 1, 0, 0, 1);
    log.Info(&fonte, "depois");
    log.AguardaPendentes();
    EXPECT_EQ(log.NomeLog(), ArquivoDoDia("Loja", "20240201"));
  }
  const auto dia1 = Linhas(LeArquivo(ArquivoDoDia("Loja", "20240131")));
  const auto dia2 = Linhas(LeArquivo(ArquivoDoDia("Loja", "20240201")));
  ASSERT_EQ(dia1.size(), 1u);
  EXPECT_EQ(dia1[0].substr(0, 20), "2024-01-31 23:59:59 ");
  EXPECT_NE(dia1[0].find("] antes"), std::string::npos);
  ASSERT_EQ(dia2.size(), 2u);  // "depois" and the closing line
  EXPECT_EQ(dia2[0].substr(0, 20), "2024-02-01 00:00:01 ");
  EXPECT_NE(dia2[0].find("] depois"), std::string::npos);
}

TEST_F(LogFixture, EmptyPrefixTakesTheExecutableNameAndTheFolderIsCreatedWithParents) {
  // Two folder levels that do not exist yet; the constructor alone must create a, b and log, since
  // is_directory is checked right after it.
  const std::string instalacao = pasta_ + "a/b/";
  SetExecutableFolderForTesting(instalacao);
  g_agora = EncodeDateTime(2024, 1, 31, 10);
  SetClockForTesting(RelogioTeste);
  TLogArquivo log("");
  EXPECT_TRUE(fs::is_directory(instalacao + "log"));
  // An empty prefix is replaced by ExecutableBaseName between "Log" and the date.
  EXPECT_EQ(log.NomeLog(), instalacao + "log/Log" + ExecutableBaseName() + "20240131.txt");
}

TEST_F(LogFixture, TextWithLineBreaksSpansPhysicalLines) {
  std::string nome;
  {
    TLogArquivo log("Teste");
    nome = log.NomeLog();
    log.SetLogAtivo(true);
    // The embedded CR LF pairs are written as they are, so one entry spans three physical lines
    // and only the first carries the header.
    log.Alerta(nullptr, "primeira\r\nsegunda\r\nterceira");
    log.AguardaPendentes();
    log.SetLogAtivo(false);  // no closing line: only the entry is in the file
  }
  const auto linhas = Linhas(LeArquivo(nome));
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_TRUE(std::regex_search(linhas[0], kCabecalho));
  EXPECT_NE(linhas[0].find("ALERTA : [*] primeira"), std::string::npos);
  EXPECT_EQ(linhas[1], "segunda");
  EXPECT_EQ(linhas[2], "terceira");
}

TEST_F(LogFixture, CharactersOutsideWindows1252BecomeQuestionMarks) {
  std::string nome;
  {
    TLogArquivo log("Teste");
    nome = log.NomeLog();
    // Each Greek letter and the emoji has no Windows-1252 form and becomes one '?'. The accented
    // letters and the euro sign have one and are kept as single bytes.
    log.Info(nullptr, "αβγ ação € 😀");
    log.AguardaPendentes();
    log.SetLogAtivo(false);
  }
  const auto linhas = Linhas(LeArquivo(nome));
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].substr(linhas[0].find("[*] ")), "[*] ??? a\xE7\xE3o \x80 ?");
}

// With the log inactive, every level and both exception forms are dropped before any thread or
// file is made. Deactivating also suppresses the closing line, so the file never exists.
TEST_F(LogFixture, InactiveLogWritesNothingAndStartsNoThread) {
  std::string nome;
  long threads = -1;
  {
    TLogArquivo log("Teste");
    nome = log.NomeLog();
    log.SetLogAtivo(false);
    EXPECT_FALSE(log.LogAtivo());
    TFonte fonte("TFonte");
    log.Debug(&fonte, "a");
    log.Info(&fonte, "b");
    log.Alerta(nullptr, "c");
    log.Erro(nullptr, "d");
    log.ErroExcecao(&fonte, EDatabaseError("e"));
    threads = log.ThreadsIniciadas();
  }
  EXPECT_EQ(threads, 0);
  EXPECT_FALSE(fs::exists(nome));
}

TEST_F(LogFixture, ExceptionEntriesNameTheClassAndMessage) {
  std::string nome;
  {
    TLogArquivo log("Teste");
    nome = log.NomeLog();
    TFonte fonte("TThreadFila");
    // The entry reads the Windows-1252 word for exception, the class name, ": " and the message. A
    // std::runtime_error is reported under the class name Exception.
    log.ErroExcecao(&fonte, EDatabaseError("deadlock"));
    // Waiting between the two entries fixes their order in the file.
    log.AguardaPendentes();
    log.AlertaExcecao(nullptr, std::runtime_error("fora da família"));
    log.AguardaPendentes();
    log.SetLogAtivo(false);
  }
  const auto linhas = Linhas(LeArquivo(nome));
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_NE(linhas[0].find("ERRO   : [TThreadFila                     ] Exce\xE7\xE3o EDatabaseError: deadlock"),
            std::string::npos);
  EXPECT_NE(linhas[1].find("ALERTA : [*] Exce\xE7\xE3o Exception: fora da fam\xEDlia"),
            std::string::npos);
}

// Four threads write 500 entries each through one log. Adding the closing line gives 2001 lines,
// each of which must match the full pattern, so no fragments are interleaved.
TEST_F(LogFixture, ConcurrentEntriesAllArriveWholeAndInTheOrderOfEachThread) {
  constexpr int kThreads = 4;
  constexpr int kPorThread = 500;
  std::string nome;
  {
    TLogArquivo log("Teste");
    nome = log.NomeLog();
    TFonte fonte("TConcorrente");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&log, &fonte, t] {
        for (int i = 0; i < kPorThread; ++i)
          log.Info(&fonte, "t" + std::to_string(t) + " n" + std::to_string(i));
      });
    for (auto& th : threads) th.join();
  }
  const auto linhas = Linhas(LeArquivo(nome));
  ASSERT_EQ(linhas.size(), static_cast<size_t>(kThreads * kPorThread + 1));
  const std::regex inteira(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d v\.29\.07zu0 [0-9A-F]{8} INFO   : \[TConcorrente {20}\] (t(\d) n(\d+))$)");
  std::map<std::string, int> vistas;
  std::vector<int> ultimaDaThread(kThreads, -1);
  // Stops before the last line, which is the closing line with another source.
  for (size_t i = 0; i + 1 < linhas.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(linhas[i], m, inteira)) << linhas[i];
    ++vistas[m[1]];
    // Each thread's entries keep the order of its calls.
    const int t = std::stoi(m[2]);
    const int n = std::stoi(m[3]);
    // Each entry must carry the next number of its thread, catching both reordering and loss,
    // while threads may interleave freely.
    EXPECT_EQ(n, ultimaDaThread[static_cast<size_t>(t)] + 1) << linhas[i];
    ultimaDaThread[static_cast<size_t>(t)] = n;
  }
  EXPECT_EQ(vistas.size(), static_cast<size_t>(kThreads * kPorThread));
  for (const auto& [texto, vezes] : vistas) EXPECT_EQ(vezes, 1) << texto;
}

// The writer keeps the day's file open between entries; between its turns
// the file is unlocked, so another program appends its own lines, and a file
// removed or moved away meanwhile is created again under the day's name.
TEST_F(LogFixture, OneWriterThreadSharesTheFileAndFollowsItsReplacement) {
  TLogArquivo log("Teste");
  const std::string nome = log.NomeLog();
  log.Info(nullptr, "primeira");
  log.AguardaPendentes();

  // A separate O_APPEND descriptor must take a non-blocking exclusive flock, proving the writer
  // released its lock after the first entry.
  const int fd = ::open(nome.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the writer holds the lock between entries";
  const std::string externa = "linha de outro programa\r\n";
  // The external line ends in CR LF so Linhas accepts it.
  ASSERT_EQ(::write(fd, externa.data(), externa.size()), static_cast<ssize_t>(externa.size()));
  ::close(fd);
  log.Info(nullptr, "segunda");
  log.AguardaPendentes();

  // After the rename, the test requires the following entries to go to a new file under the day's
  // name, not to the renamed one.
  fs::rename(nome, nome + ".antigo");
  for (int i = 0; i < 50; ++i) log.Info(nullptr, "terceira " + std::to_string(i));
  log.AguardaPendentes();
  // Fifty entries may start at most one writer thread.
  EXPECT_LE(log.ThreadsIniciadas(), 1);
  log.SetLogAtivo(false);

  const auto antigas = Linhas(LeArquivo(nome + ".antigo"));
  ASSERT_EQ(antigas.size(), 3u);
  EXPECT_NE(antigas[0].find("[*] primeira"), std::string::npos);
  EXPECT_EQ(antigas[1], "linha de outro programa");
  EXPECT_NE(antigas[2].find("[*] segunda"), std::string::npos);
  const auto novas = Linhas(LeArquivo(nome));
  ASSERT_EQ(novas.size(), 50u);
  EXPECT_NE(novas[0].find("[*] terceira 0"), std::string::npos);
  EXPECT_NE(novas[49].find("[*] terceira 49"), std::string::npos);
}

// A lone entry costs no other thread: it is in the file when the call
// returns, under the caller's thread id.
TEST_F(LogFixture, ALoneEntryIsWrittenByTheCallerBeforeTheCallReturns) {
  TLogArquivo log("Teste");
  // The file is read with no wait, so the line must already be there, carrying this thread's
  // kernel id.
  log.Info(nullptr, "direta");
  const auto linhas = Linhas(LeArquivo(log.NomeLog()));
  ASSERT_EQ(linhas.size(), 1u);
  char tid[16];
  // Kernel thread id, masked to 32 bits and printed as eight upper-case hex digits, matching the
  // thread field format.
  std::snprintf(tid, sizeof tid, "%08lX", static_cast<unsigned long>(::syscall(SYS_gettid)) & 0xFFFFFFFFUL);
  EXPECT_NE(linhas[0].find(std::string(" ") + tid + " INFO   : [*] direta"), std::string::npos) << linhas[0];
  EXPECT_EQ(log.ThreadsIniciadas(), 0);
  log.SetLogAtivo(false);
}

// The entries of a burst cost their caller no write: they go to the writer
// thread, in order; a lone entry after the burst is the caller's again.
TEST_F(LogFixture, ABurstGoesToTheWriterThreadAndALoneEntryAfterItToTheCaller) {
  TLogArquivo log("Teste");
  constexpr int kRajada = 200;
  // Two hundred entries back to back, with no pause between calls.
  for (int i = 0; i < kRajada; ++i) log.Info(nullptr, "rajada " + std::to_string(i));
  log.AguardaPendentes();
  // A pause after the burst, so the next entry arrives alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  log.Info(nullptr, "sozinha");
  log.SetLogAtivo(false);

  char proprio[16];
  std::snprintf(proprio, sizeof proprio, "%08lX", static_cast<unsigned long>(::syscall(SYS_gettid)) & 0xFFFFFFFFUL);
  const auto linhas = Linhas(LeArquivo(log.NomeLog()));
  ASSERT_EQ(linhas.size(), static_cast<size_t>(kRajada + 1));
  int doEscritor = 0;
  for (int i = 0; i < kRajada; ++i) {
    const std::string& linha = linhas[static_cast<size_t>(i)];
    EXPECT_NE(linha.find("[*] rajada " + std::to_string(i)), std::string::npos) << linha;
    // Counts the burst lines whose thread field is not the caller's.
    if (linha.find(std::string(" ") + proprio + " ") == std::string::npos) ++doEscritor;
  }
  EXPECT_EQ(log.ThreadsIniciadas(), 1);
  // Only a caller stalled for 2 ms in mid-burst writes a line of it itself.
  EXPECT_GE(doEscritor, kRajada / 2);
  EXPECT_NE(linhas.back().find(std::string(" ") + proprio + " INFO   : [*] sozinha"), std::string::npos)
      << linhas.back();
}

// Nobody waits for the writer: the entries of a burst still reach the file
// shortly after they were made, each whole and in order.
TEST_F(LogFixture, EntriesReachTheFileShortlyWithoutAnyoneWaiting) {
  TLogArquivo log("Teste");
  const std::string nome = log.NomeLog();
  // No waiting call and no deactivation before the read: the file is polled every 5 ms for up to 5
  // s until it holds 300 CR LFs, so the writer must flush on its own.
  for (int i = 0; i < 300; ++i) log.Info(nullptr, "rajada " + std::to_string(i));
  std::string conteudo;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto fimDeLinhas = [&conteudo] {
    size_t n = 0;
    // Counts CR LFs rather than calling Linhas, so a partial last line while polling is not
    // reported as a failure.
    for (size_t at = conteudo.find("\r\n"); at != std::string::npos; at = conteudo.find("\r\n", at + 2)) ++n;
    return n;
  };
  while (std::chrono::steady_clock::now() < limite) {
    conteudo = LeArquivo(nome);
    if (fimDeLinhas() == 300u) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<std::string> linhas = Linhas(conteudo);
  ASSERT_EQ(linhas.size(), 300u);
  for (int i = 0; i < 300; ++i)
    EXPECT_NE(linhas[static_cast<size_t>(i)].find("[*] rajada " + std::to_string(i)), std::string::npos);
  log.SetLogAtivo(false);
}

size_t ThreadsDoProcesso() {
  size_t n = 0;
  // Each entry of /proc/self/task is one thread of this process.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST_F(LogFixture, NoWriterThreadOutlivesTheWriter) {
  const size_t antes = ThreadsDoProcesso();
  {
    TLogArquivo log("Teste");
    for (int i = 0; i < 200; ++i) log.Debug(nullptr, "entrada " + std::to_string(i));
  }
  // The writer thread started by the entries must be gone once the destructor returns.
  EXPECT_EQ(ThreadsDoProcesso(), antes);
}

// A system that can start no more threads.
class TLogSemThreads : public TLogArquivo {
 public:
  using TLogArquivo::TLogArquivo;

 protected:
  void IniciaEscritor(std::function<void()>) override {
    // Every attempt to start the writer fails with the error std::thread reports when no thread
    // can be started.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

// The file is held by another program when the entry comes, so the entry
// needs the writer thread, which cannot be started: the caller waits for the
// file itself.
TEST_F(LogFixture, EntryIsStillWrittenWhenNoThreadCanBeStarted) {
  std::string nome;
  {
    TLogSemThreads log("Teste");
    nome = log.NomeLog();
    const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    // The test holds the lock before the entry, so the entry cannot be written at once.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::thread solta([fd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::close(fd);  // well within the 16 attempts
    });
    // Returns only after writing, since the file is freed by the helper thread.
    log.Erro(nullptr, "sem threads");
    solta.join();
    EXPECT_EQ(log.ThreadsIniciadas(), 0);
    log.SetLogAtivo(false);
  }
  const auto linhas = Linhas(LeArquivo(nome));
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find("[*] sem threads"), std::string::npos);
}

TEST_F(LogFixture, WriterRetriesWhileAnotherHoldsTheFile) {
  TLogArquivo log("Teste");
  const std::string nome = log.NomeLog();
  const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The file is locked, so the entry goes to the writer thread while the caller continues.
  log.Info(nullptr, "espera a vez");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // After 30 ms the file is still empty: nothing was written while the lock was held.
  EXPECT_EQ(fs::file_size(nome), 0u);
  ::close(fd);  // releases the lock well within the 16 attempts
  log.AguardaPendentes();
  log.SetLogAtivo(false);
  const auto linhas = Linhas(LeArquivo(nome));
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find("[*] espera a vez"), std::string::npos);
}

TEST_F(LogFixture, EntryIsLostSilentlyWhenTheFileStaysLockedOrTheFolderIsGone) {
  TLogArquivo log("Teste");
  const std::string nome = log.NomeLog();
  const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const auto antes = std::chrono::steady_clock::now();
  // Under a held lock the call must return within 100 ms; the caller does not wait for the file.
  log.Info(nullptr, "perdida");
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(100));
  log.AguardaPendentes();  // 16 attempts, then the entry is dropped
  ::close(fd);
  // The dropped entry never appears, even once the lock is released.
  EXPECT_EQ(fs::file_size(nome), 0u);

  // With the log folder removed, the entry is lost and the folder must stay absent.
  fs::remove_all(pasta_ + "log");
  log.Info(nullptr, "sem pasta");
  log.AguardaPendentes();
  log.SetLogAtivo(false);
  EXPECT_FALSE(fs::exists(pasta_ + "log"));  // not recreated
}

}  // namespace
}  // namespace dar
