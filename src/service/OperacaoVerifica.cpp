/*
 * Checks an installation and prints one OK/FALHA line per area: caminho.ini, database credentials
 * and opening, the catalog columns and generator, the FILA/ and log/ folders, and the [SERVICO]
 * settings. VerificaInstalacao runs the checks as a chain: the database is tried only when the ini
 * check passed, and the tables only when a connection was opened. The folders are checked before
 * anything that might create them. The connection is shared from VerificaBanco to VerificaTabelas
 * through a unique_ptr. ExecutaVerifica prints the lines and returns 1 if any check failed.
 */
#include "service/OperacaoVerifica.h"

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

#include "core/AppPath.h"
#include "core/IniFile.h"
#include "core/StrUtils.h"
#include "data/ConfiguracaoServico.h"
#include "data/Criptografia.h"
#include "db/SQLQuery.h"
#include "logging/LogArquivo.h"
#include "service/OperacaoComum.h"

namespace dar {
namespace {

constexpr const char* kArquivoIni = "caminho.ini";
constexpr const char* kSecaoBanco = "DATABASEESTOQUE";

enum class TTipoColuna { Inteiro, Texto, DataHora };

// One expected column: the table and column are compared with the catalog names as the catalog
// keeps them, and the kind is compared with the accepted type codes.
struct TColunaEsperada {
  const char* Tabela;
  const char* Coluna;
  TTipoColuna Tipo;
};

// Every column the service reads or writes (names as the catalog keeps them).
constexpr TColunaEsperada kColunas[] = {
    {"FILAINTEGOFFLINE", "ID", TTipoColuna::Inteiro},
    {"FILAINTEGOFFLINE", "ID_ORIGEM", TTipoColuna::Inteiro},
    {"FILAINTEGOFFLINE", "CODEMPRESA", TTipoColuna::Texto},
    {"FILAINTEGOFFLINE", "MAQUINA", TTipoColuna::Texto},
    {"FILAINTEGOFFLINE", "ACAO", TTipoColuna::Texto},
    {"FILAINTEGOFFLINE", "STATUS", TTipoColuna::Inteiro},
    {"FILAINTEGOFFLINE", "TABELA", TTipoColuna::Texto},
    {"FILAINTEGOFFLINE", "SCRIPT", TTipoColuna::Texto},
    {"FILAINTEGOFFLINE", "DATA_INCLUSAO", TTipoColuna::DataHora},
    {"FILAINTEGOFFLINE", "DATA_EXECUCAO", TTipoColuna::DataHora},
    {"FILAINTEGOFFLINE", "MSG_ERRO", TTipoColuna::Texto},
    {"IGFMAQUINA", "MAQUINA", TTipoColuna::Texto},
    {"IGFMAQUINA", "MAQUINAECF", TTipoColuna::Texto},
    {"INTEGERRO", "CODEMPRESA", TTipoColuna::Texto},
    {"INTEGERRO", "IDINTEGERRO", TTipoColuna::Inteiro},
    {"INTEGERRO", "DATAERRO", TTipoColuna::DataHora},
    {"INTEGERRO", "MSGERRO", TTipoColuna::Texto},
    {"INTEGERRO", "MAQUINAECF", TTipoColuna::Texto},
    {"INTEGMAQUINA", "ORDEM", TTipoColuna::Inteiro},
    {"INTEGMAQUINA", "MAQUINA", TTipoColuna::Texto},
    {"INTEGMAQUINA", "ATUALIZOU", TTipoColuna::Texto},
    {"INTEGMAQUINA", "DATAATUAL", TTipoColuna::DataHora},
    {"INTEGMAQUINA", "HORAATUAL", TTipoColuna::Texto},
    {"INTEGMAQUINA", "MAQUINAECF", TTipoColuna::Texto},
    {"MVINTEGTEMP", "ORDEM", TTipoColuna::Inteiro},
    {"MVINTEGGERAL", "ORDEM", TTipoColuna::Inteiro},
    {"MVINTEGGERAL", "INCINTEGMAQUINA", TTipoColuna::Texto},
};

// The names are trimmed in SQL so that they compare equal with the kColunas constants; the
// COALESCE turns missing subtype and scale into 0.
constexpr const char* kSqlColunas =
    "SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, "
    "COALESCE(f.RDB$FIELD_SUB_TYPE, 0), COALESCE(f.RDB$FIELD_SCALE, 0) "
    "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
    "WHERE rf.RDB$RELATION_NAME IN ('FILAINTEGOFFLINE', 'IGFMAQUINA', 'INTEGERRO', 'INTEGMAQUINA', "
    "'MVINTEGTEMP', 'MVINTEGGERAL')";
// Matches the generator name exactly as the catalog stores it, in upper case.
constexpr const char* kSqlGerador =
    "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G_INTEGERRO'";

// Catalog type codes of the kinds the service can read and write.
bool TipoUtilizavel(TTipoColuna pTipo, int pCodigo, int pSubtipo, int pEscala) {
  // Integer kinds also require scale 0, so a scaled numeric column is rejected; code 261 counts as
  // text only with subtype 1.
  switch (pTipo) {
    case TTipoColuna::Inteiro: return (pCodigo == 7 || pCodigo == 8 || pCodigo == 16) && pEscala == 0;
    case TTipoColuna::Texto: return pCodigo == 14 || pCodigo == 37 || (pCodigo == 261 && pSubtipo == 1);
    case TTipoColuna::DataHora: return pCodigo == 35 || pCodigo == 12;
  }
  return false;
}

const char* NomeTipo(TTipoColuna pTipo) {
  switch (pTipo) {
    case TTipoColuna::Inteiro: return "inteiro";
    case TTipoColuna::Texto: return "texto";
    case TTipoColuna::DataHora: return "data e hora";
  }
  return "";
}

// Puts the separator only between parts. For example, {"USUARIO", "SENHA"} with " e " gives
// "USUARIO e SENHA", and a single part gives that part alone.
std::string Junta(const std::vector<std::string>& pPartes, const std::string& pSeparador) {
  std::string texto;
  for (const std::string& parte : pPartes) texto += (texto.empty() ? "" : pSeparador) + parte;
  return texto;
}

TVerificacao Ok(std::string pTexto) { return {true, std::move(pTexto)}; }
TVerificacao Falha(std::string pTexto) { return {false, std::move(pTexto)}; }

TVerificacao VerificaIni(const std::string& pCaminhoIni) {
  struct stat st {};
  // A failed stat is reported as "not found".
  if (::stat(pCaminhoIni.c_str(), &st) != 0) return Falha("caminho.ini: arquivo não encontrado: " + pCaminhoIni);
  // A path that is not a regular file, such as a directory, is reported as unreadable just like a
  // file without read permission.
  if (!S_ISREG(st.st_mode) || ::access(pCaminhoIni.c_str(), R_OK) != 0)
    return Falha("caminho.ini: sem permissão de leitura: " + pCaminhoIni);
  const std::string caminho = TIniFile(pCaminhoIni).ReadString(kSecaoBanco, "CAMINHO");
  // An empty CAMINHO fails the check whether the key is missing or blank.
  if (caminho.empty()) return Falha("caminho.ini: CAMINHO não configurado na seção [DATABASEESTOQUE]");
  return Ok("caminho.ini: CAMINHO=" + caminho);
}

// A key holds the enciphered text: enciphering its plain text again gives it back.
bool DecifraBem(const std::string& pCifrado, std::string& pClaro) {
  // Decrypts, then encrypts the result again with half the cipher length as the second argument,
  // and accepts only an exact match. For example, an 8-character value must encrypt back from its
  // plain text with 4. An odd length or an empty plain text fails at once.
  const TCriptografia& cifra = TCriptografia::get();
  pClaro = cifra.decriptaString(pCifrado);
  return !pClaro.empty() && pCifrado.size() % 2 == 0 &&
         cifra.encriptaString(pClaro, static_cast<int32_t>(pCifrado.size() / 2)) == pCifrado;
}

TVerificacao VerificaBanco(const std::string& pCaminhoIni, std::unique_ptr<TSQLConnection>& pConexao) {
  const TIniFile ini(pCaminhoIni);
  std::string usuario;
  std::vector<std::string> ruins;
  // An empty value is not deciphered and not reported here; the user name is shown only when
  // USUARIO deciphered to something.
  for (const char* chave : {"USUARIO", "SENHA"}) {
    const std::string cifrado = ini.ReadString(kSecaoBanco, chave);
    std::string claro;
    // Both keys are checked before returning, so the message names every key that failed to
    // decipher.
    if (!cifrado.empty() && !DecifraBem(cifrado, claro)) ruins.push_back(chave);
    if (std::string(chave) == "USUARIO") usuario = claro;
  }
  if (!ruins.empty())
    return Falha("banco de dados: " + Junta(ruins, " e ") +
                 " não decifra(m); gere o valor com --encripta e copie-o para caminho.ini");
  try {
    // The connection is opened only once both keys decipher, and on success it is handed back
    // through pConexao for the table check.
    pConexao = AbreConexaoOperador();
  } catch (const EOperacao& e) {
    // Newlines in the error are turned into spaces so that the result stays on one output line.
    return Falha("banco de dados: " + ReplaceAll(e.Message(), "\n", " "));
  }
  return Ok("banco de dados: credenciais decifradas" + (usuario.empty() ? "" : " (usuário " + usuario + ")") +
            ", banco aberto");
}

TVerificacao VerificaTabelas(TSQLConnection& pConexao) {
  std::vector<std::string> problemas;
  TSQLQuery q(&pConexao);
  q.SetSQL(kSqlColunas);
  // table -> column -> (type, subtype, scale)
  std::map<std::string, std::map<std::string, std::tuple<int, int, int>>> catalogo;
  // The map is keyed by table and then by column, so each expected column is looked up without
  // another query.
  for (q.Open(); !q.Eof(); q.Next())
    catalogo[q.Field(0).AsString()][q.Field(1).AsString()] = {q.Field(2).AsInteger(), q.Field(3).AsInteger(),
                                                               q.Field(4).AsInteger()};
  q.Close();
  std::string tabelaAusente;
  // kColunas lists each table's columns together, so tabelaAusente reports a missing table once
  // instead of once per column.
  for (const TColunaEsperada& c : kColunas) {
    const auto tabela = catalogo.find(c.Tabela);
    if (tabela == catalogo.end()) {
      if (tabelaAusente != c.Tabela) problemas.push_back(std::string("falta a tabela ") + c.Tabela);
      tabelaAusente = c.Tabela;
      continue;
    }
    const auto coluna = tabela->second.find(c.Coluna);
    const std::string nome = std::string(c.Tabela) + "." + c.Coluna;
    if (coluna == tabela->second.end()) {
      problemas.push_back("falta a coluna " + nome);
    } else if (const auto [tipo, subtipo, escala] = coluna->second; !TipoUtilizavel(c.Tipo, tipo, subtipo, escala)) {
      problemas.push_back("a coluna " + nome + " não é do tipo " + NomeTipo(c.Tipo));
    }
  }
  q.SetSQL(kSqlGerador);
  q.Open();
  // A count of zero means the generator does not exist.
  if (q.Field(0).AsInteger() == 0) problemas.push_back("falta o gerador G_IntegErro");
  q.Close();
  if (!problemas.empty()) return Falha("tabelas: " + Junta(problemas, "; "));
  return Ok("tabelas: FILAINTEGOFFLINE, IGFMAQUINA, IntegErro, IntegMaquina, MvIntegTemp, MvIntegGeral e o "
            "gerador G_IntegErro");
}

TVerificacao VerificaPastas(const std::string& pPasta) {
  std::vector<std::string> problemas;
  for (const char* nome : {"FILA", "log"}) {
    const std::string caminho = pPasta + nome + "/";
    struct stat st {};
    // A path that is missing or is not a directory is reported as nonexistent.
    if (::stat(caminho.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      problemas.push_back(std::string(nome) + "/ não existe: " + caminho);
    else if (::access(caminho.c_str(), W_OK | X_OK) != 0)
      problemas.push_back(std::string(nome) + "/ sem permissão de escrita para este usuário: " + caminho);
  }
  if (!problemas.empty()) return Falha("pastas: " + Junta(problemas, "; "));
  return Ok("pastas: FILA/ e log/ graváveis em " + pPasta);
}

TVerificacao VerificaServico(const std::string& pCaminhoIni) {
  const TConfiguracaoServico c = TConfiguracaoServico::De(TIniFile(pCaminhoIni));
  // The problems collected by TConfiguracaoServico are joined with spaces into a single line.
  if (!c.Problemas.empty()) return Falha("[SERVICO]: " + Junta(c.Problemas, " "));
  return Ok("[SERVICO]: TEMPO_ESPERA_BLOQUEIO=" + std::to_string(c.TempoEsperaBloqueio) +
            ", LIMITE_CICLO_SEM_PROGRESSO=" + std::to_string(c.LimiteCicloSemProgresso) +
            ", DRENAR_ACUMULO=" + (c.DrenarAcumulo ? "S" : "N"));
}

}  // namespace

// "OK    " is padded to the width of "FALHA ", so all check texts start in the same column.
std::string TVerificacao::Linha() const { return (Ok ? "OK    " : "FALHA ") + Texto; }

std::vector<TVerificacao> VerificaInstalacao() {
  const std::string pasta = ExecutableFolder();
  const std::string caminhoIni = pasta + kArquivoIni;
  // Taken first: opening the database creates a missing log folder.
  const TVerificacao pastas = VerificaPastas(pasta);
  TLogArquivo::Instancia().SetLogAtivo(false);

  // The database check depends on the ini check; when the ini fails, a FALHA placeholder keeps the
  // line present.
  std::vector<TVerificacao> resultado{VerificaIni(caminhoIni)};
  std::unique_ptr<TSQLConnection> conexao;
  if (resultado.back().Ok)
    resultado.push_back(VerificaBanco(caminhoIni, conexao));
  else
    resultado.push_back(Falha("banco de dados: não verificado (caminho.ini)"));
  // Query errors from the table check are turned into a FALHA line, so the remaining checks still
  // run.
  if (conexao) {
    try {
      resultado.push_back(VerificaTabelas(*conexao));
    } catch (const Exception& e) {
      resultado.push_back(Falha("tabelas: " + PrimeiraLinha(e.Message())));
    }
  } else {
    resultado.push_back(Falha("tabelas: não verificado (banco de dados não aberto)"));
  }
  // The folder result, taken before the database was opened, is placed after the table check in
  // the report.
  resultado.push_back(pastas);
  resultado.push_back(VerificaServico(caminhoIni));
  return resultado;
}

int ExecutaVerifica() {
  bool tudoOk = true;
  // Every line is printed even after a failure; the exit status becomes 1 if any check failed.
  for (const TVerificacao& v : VerificaInstalacao()) {
    std::fputs((v.Linha() + "\n").c_str(), stdout);
    tudoOk = tudoOk && v.Ok;
  }
  return tudoOk ? 0 : 1;
}

}  // namespace dar
