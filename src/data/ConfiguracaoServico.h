// TConfiguracaoServico: the service's own settings, kept in the section
// "[SERVICO]" of caminho.ini beside the executable, next to the connection
// settings. Every key is optional and has a default; a value that cannot be
// used is reported (one log line, or one text for an operator's check) and
// its default is taken instead. The file is read again by every call, so a
// change takes effect at the next queue check.
//
//   key                          default  meaning
//   TEMPO_ESPERA_BLOQUEIO        10       seconds the worker waits for a row
//                                         lock (1..3600)
//   LIMITE_CICLO_SEM_PROGRESSO   10       minutes a worker cycle may go
//                                         without finishing a row before the
//                                         service stops reporting itself alive
//                                         to the service manager (1..1440)
//   DRENAR_ACUMULO               S        S: a cycle that left a full batch in
//                                         some pair is followed at once by the
//                                         next check; N: wait for the tick
//
// Thread safety: values are plain data; Le may run on any thread.
#pragma once

#include <string>
#include <vector>

namespace dar {

class TIniFile;
class TObject;

struct TConfiguracaoServico {
  static constexpr const char* kSecao = "SERVICO";

  int TempoEsperaBloqueio = 10;        // seconds
  int LimiteCicloSemProgresso = 10;    // minutes
  bool DrenarAcumulo = true;

  // One text per value that could not be used, e.g.
  // "Valor inválido para TEMPO_ESPERA_BLOQUEIO na seção [SERVICO] de caminho.ini: \"abc\". Usando o padrão 10."
  std::vector<std::string> Problemas;

  // The settings of `ini`; problems are collected, not logged.
  static TConfiguracaoServico De(const TIniFile& ini);
  // The settings of caminho.ini beside the executable; each problem is
  // logged as an alert (source `pOrigem`, which may be null).
  static TConfiguracaoServico Le(const TObject* pOrigem = nullptr);
};

}  // namespace dar
