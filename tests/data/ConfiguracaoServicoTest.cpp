/*
 * Tests TConfiguracaoServico::De, which reads three settings from the [SERVICO] section of
 * caminho.ini: a wait time, a limit on cycles without progress, and a drain flag. A missing
 * section or key gives the defaults 10, 10 and true. A bad value keeps its default and adds
 * exactly one message to Problemas.
 */
#include "data/ConfiguracaoServico.h"

#include <gtest/gtest.h>

#include "core/IniFile.h"

namespace dar {
namespace {

// Parses the text in memory, so no file is involved.
TConfiguracaoServico De(const std::string& texto) { return TConfiguracaoServico::De(TIniFile::FromText(texto)); }

TEST(ConfiguracaoServico, DefaultsWhenTheSectionOrAKeyIsMissing) {
  for (const char* texto : {"", "[DATABASEESTOQUE]\r\nCAMINHO=/x.fdb\r\n", "[SERVICO]\r\n"}) {
    const TConfiguracaoServico c = De(texto);
    EXPECT_EQ(c.TempoEsperaBloqueio, 10);
    EXPECT_EQ(c.LimiteCicloSemProgresso, 10);
    EXPECT_TRUE(c.DrenarAcumulo);
    EXPECT_TRUE(c.Problemas.empty());
  }
}

TEST(ConfiguracaoServico, ReadsValidValuesInAnyLetterCase) {
  const TConfiguracaoServico c =
      De("[servico]\r\ntempo_espera_bloqueio = 3\r\nLIMITE_CICLO_SEM_PROGRESSO=1440\r\nDrenar_Acumulo=não\r\n");
  EXPECT_EQ(c.TempoEsperaBloqueio, 3);
  EXPECT_EQ(c.LimiteCicloSemProgresso, 1440);
  EXPECT_FALSE(c.DrenarAcumulo);
  EXPECT_TRUE(c.Problemas.empty());
  EXPECT_TRUE(De("[SERVICO]\nDRENAR_ACUMULO=sim\n").DrenarAcumulo);
  EXPECT_FALSE(De("[SERVICO]\nDRENAR_ACUMULO=0\n").DrenarAcumulo);
}

TEST(ConfiguracaoServico, ABadValueIsReportedAndTheDefaultKept) {
  const struct {
    const char* linha;
    const char* problema;
  } casos[] = {
      {"TEMPO_ESPERA_BLOQUEIO=abc",
       "Valor inválido para TEMPO_ESPERA_BLOQUEIO na seção [SERVICO] de caminho.ini: \"abc\". Usando o padrão 10."},
      {"TEMPO_ESPERA_BLOQUEIO=0",
       "Valor inválido para TEMPO_ESPERA_BLOQUEIO na seção [SERVICO] de caminho.ini: \"0\". Usando o padrão 10."},
      {"TEMPO_ESPERA_BLOQUEIO=5s",
       "Valor inválido para TEMPO_ESPERA_BLOQUEIO na seção [SERVICO] de caminho.ini: \"5s\". Usando o padrão 10."},
      {"TEMPO_ESPERA_BLOQUEIO=",
       "Valor inválido para TEMPO_ESPERA_BLOQUEIO na seção [SERVICO] de caminho.ini: \"\". Usando o padrão 10."},
      {"LIMITE_CICLO_SEM_PROGRESSO=1441",
       "Valor inválido para LIMITE_CICLO_SEM_PROGRESSO na seção [SERVICO] de caminho.ini: \"1441\". Usando o padrão "
       "10."},
      {"DRENAR_ACUMULO=talvez",
       "Valor inválido para DRENAR_ACUMULO na seção [SERVICO] de caminho.ini: \"talvez\". Usando o padrão S."},
  };
  for (const auto& caso : casos) {
    const TConfiguracaoServico c = De(std::string("[SERVICO]\n") + caso.linha + "\n");
    EXPECT_EQ(c.TempoEsperaBloqueio, 10) << caso.linha;
    EXPECT_EQ(c.LimiteCicloSemProgresso, 10) << caso.linha;
    EXPECT_TRUE(c.DrenarAcumulo) << caso.linha;
    ASSERT_EQ(c.Problemas.size(), 1u) << caso.linha;
    EXPECT_EQ(c.Problemas[0], caso.problema);
  }
}

}  // namespace
}  // namespace dar
