/*
 * Reads the [SERVICO] section of an INI file into TConfiguracaoServico. De starts from the
 * struct's defaults and overwrites each value only when its key is present and valid; each invalid
 * value adds a message to Problemas, in the order the keys are read. Le applies De to caminho.ini
 * in the executable's folder and sends each message to the log.
 */
#include "data/ConfiguracaoServico.h"

#include <charconv>

#include "core/AppPath.h"
#include "core/IniFile.h"
#include "core/StrUtils.h"
#include "logging/LogArquivo.h"

namespace dar {
namespace {

constexpr const char* kArquivoIni = "caminho.ini";

// `padrao` is the value kept, which is the struct default at the time De calls this.
std::string Problema(const std::string& chave, const std::string& valor, const std::string& padrao) {
  return "Valor inválido para " + chave + " na seção [" + TConfiguracaoServico::kSecao +
         "] de caminho.ini: \"" + valor + "\". Usando o padrão " + padrao + ".";
}

// A whole number within [minimo, maximo]; anything else keeps `valor`.
void LeInteiro(const TIniFile& ini, const char* chave, int minimo, int maximo, int& valor,
               std::vector<std::string>& problemas) {
  // An absent key is not a problem; the value silently keeps its default.
  if (!ini.ValueExists(TConfiguracaoServico::kSecao, chave)) return;
  const std::string texto = ini.ReadString(TConfiguracaoServico::kSecao, chave);
  int lido = 0;
  const char* fim = texto.data() + texto.size();
  // from_chars accepts neither leading blanks nor a '+' sign, and the ptr check rejects any
  // trailing text, so " 5", "+5" and "5s" are all reported. Overflow sets ec and is reported too.
  const auto [ptr, ec] = std::from_chars(texto.data(), fim, lido);
  if (texto.empty() || ec != std::errc() || ptr != fim || lido < minimo || lido > maximo) {
    problemas.push_back(Problema(chave, texto, std::to_string(valor)));
    return;
  }
  valor = lido;
}

// S/N, SIM/NAO, 1/0, TRUE/FALSE in any letter case; anything else keeps `valor`.
void LeSimNao(const TIniFile& ini, const char* chave, bool& valor, std::vector<std::string>& problemas) {
  if (!ini.ValueExists(TConfiguracaoServico::kSecao, chave)) return;
  const std::string texto = ini.ReadString(TConfiguracaoServico::kSecao, chave);
  // UpperCase changes only ASCII, so "não" becomes "NãO"; for that reason both that form and "NÃO"
  // are accepted below.
  const std::string v = UpperCase(texto);
  if (v == "S" || v == "SIM" || v == "1" || v == "TRUE") {
    valor = true;
  } else if (v == "N" || v == "NAO" || v == "NãO" || v == "NÃO" || v == "0" || v == "FALSE") {
    valor = false;
  } else {
    problemas.push_back(Problema(chave, texto, valor ? "S" : "N"));
  }
}

}  // namespace

TConfiguracaoServico TConfiguracaoServico::De(const TIniFile& ini) {
  TConfiguracaoServico c;
  LeInteiro(ini, "TEMPO_ESPERA_BLOQUEIO", 1, 3600, c.TempoEsperaBloqueio, c.Problemas);
  LeInteiro(ini, "LIMITE_CICLO_SEM_PROGRESSO", 1, 1440, c.LimiteCicloSemProgresso, c.Problemas);
  LeSimNao(ini, "DRENAR_ACUMULO", c.DrenarAcumulo, c.Problemas);
  return c;
}

TConfiguracaoServico TConfiguracaoServico::Le(const TObject* pOrigem) {
  // The file is opened on every call, so each caller sees the file's current contents.
  TConfiguracaoServico c = De(TIniFile(ExecutableFolder() + kArquivoIni));
  for (const std::string& problema : c.Problemas) TLogArquivo::Instancia().Alerta(pOrigem, problema);
  return c;
}

}  // namespace dar
