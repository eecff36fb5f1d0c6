// "--encripta": the executable enciphers the credentials a user puts into
// caminho.ini.
#include <gtest/gtest.h>

#include "core/StrUtils.h"
#include "data/Criptografia.h"
#include "support/InstalacaoServico.h"

namespace dar::test {
namespace {

TEST(Encripta, PrintsTheFormThatCaminhoIniHoldsAndStartsNoService) {
  struct Caso {
    std::vector<std::string> argumentos;
    std::string textoClaro;
    size_t digitos;
  };
  for (const Caso& c : std::vector<Caso>{{{"--encripta", "masterkey"}, "masterkey", 18},
                                         {{"--encripta", "SYSDBA", "10"}, "SYSDBA", 20},
                                         {{"--encripta", "Senha ção"}, "Senha ção", 18}}) {
    InstalacaoServico servico;
    servico.Inicia(c.argumentos);
    ASSERT_EQ(servico.Espera(), 0) << servico.Erros();
    const std::string cifrado = Trim(servico.Saida());
    EXPECT_EQ(cifrado.size(), c.digitos) << cifrado;
    EXPECT_EQ(TCriptografia::get().decriptaString(cifrado), c.textoClaro);
    EXPECT_EQ(servico.Log(), "");  // no service object was created
  }
}

TEST(Encripta, WrongUseIsRefused) {
  for (const auto& argumentos : std::vector<std::vector<std::string>>{
           {"--encripta"}, {"--encripta", "x", "-1"}, {"--encripta", "x", "dez"}}) {
    InstalacaoServico servico;
    servico.Inicia(argumentos);
    EXPECT_EQ(servico.Espera(), 2);
    EXPECT_NE(servico.Erros(), "");
    EXPECT_EQ(servico.Saida(), "");
  }
}

}  // namespace
}  // namespace dar::test
