// Round trips of the table DAOs of branches, users and cash-register
// openings against a real database.
#include "BancoBiblioteca.h"
#include "core/DateTime.h"
#include "library/Aberturacaixa.h"
#include "library/Cadusua.h"
#include "library/Filiais.h"
#include "library/RegimeEspecial.h"

namespace dar {
namespace {

using FiliaisUsuariosCaixa = test::BancoBiblioteca;

using test::MensagemDe;

TFiliais Filial(const std::string& codigo, const std::string& nome, const std::string& uf) {
  TFiliais f;
  f.vCodempresa = codigo;
  f.vNomeempresa = nome;
  // The branch code with its first character dropped ends the CNPJ: "001" gives
  // "11.222.333/0001-01".
  f.vCgc = "11.222.333/0001-" + codigo.substr(1);
  f.vEstado = uf;
  f.vCidade = "Cidade " + codigo;
  f.vRegimetributario = 3;
  return f;
}

TEST_F(FiliaisUsuariosCaixa, BranchesRoundTrip) {
  TFiliaisDao dao(conexao_.get());
  // An empty table gives nullptr from the list, the lookup by key and the WHERE lookup.
  EXPECT_EQ(nullptr, dao.FRetornaColecao(""));
  EXPECT_EQ(nullptr, dao.FRetorna("001"));
  EXPECT_EQ(nullptr, dao.fRetornaWhere("ESTADO = 'SP'"));

  TFiliais a = Filial("001", "Matriz", "SP"), b = Filial("002", "Loja Centro", "RJ");
  ASSERT_TRUE(dao.FInsere(a));
  ASSERT_TRUE(dao.FInsere(b));

  auto matriz = dao.FRetorna("001");
  ASSERT_NE(nullptr, matriz);
  EXPECT_EQ("Matriz", matriz->Nomeempresa());
  EXPECT_EQ("11.222.333/0001-01", matriz->Cgc());
  EXPECT_EQ(3, matriz->Regimetributario());
  EXPECT_EQ("", matriz->Email());  // NULL reads as empty

  auto todas = dao.FRetornaColecao("");
  ASSERT_NE(nullptr, todas);
  ASSERT_EQ(2u, todas->Count());
  EXPECT_EQ("001", todas->FRetorna(0)->Codempresa());
  // An empty filter still sends a statement ordered by CODEMPRESA, which is why "001" comes first.
  EXPECT_EQ("SELECT * FROM FILIAIS ORDER BY FILIAIS.CODEMPRESA ", Enviados().back());
  // In descending order of name, "Matriz" comes before "Loja Centro".
  auto porNome = dao.FRetornaColecao("WHERE REGIMETRIBUTARIO = 3", "ORDER BY NOMEEMPRESA DESC");
  ASSERT_NE(nullptr, porNome);
  EXPECT_EQ("Matriz", porNome->FRetorna(0)->Nomeempresa());
  EXPECT_EQ("002", dao.fRetornaWhere("ESTADO = 'RJ'")->Codempresa());
  // A bad column in the WHERE text is reported under a fixed prefix; rfind(..., 0) == 0 checks
  // that the message starts with it.
  EXPECT_EQ(0u, MensagemDe([&] { dao.fRetornaWhere("NAOEXISTE = 1"); }).rfind("Erro ao buscar filial.\r", 0));

  EXPECT_EQ("11.222.333/0001-02", dao.RetornaCgcFilial("002"));
  EXPECT_EQ("RJ", dao.RetornaEstadoFilial("002"));
  EXPECT_EQ(3, dao.retornaRegimeTributario("002"));
  // An unknown branch gives an empty state instead of an error.
  EXPECT_EQ("", dao.RetornaEstadoFilial("999"));

  // CarregaLista fills the in-memory table with only the requested columns, two here, and orders
  // it by name, so "Loja Centro" is row 0.
  TDadosMemoria dados;
  dao.CarregaLista("CODEMPRESA, NOMEEMPRESA", "", dados);
  ASSERT_TRUE(dados.aberto);
  ASSERT_EQ(2u, dados.colunas.size());
  EXPECT_EQ("NOMEEMPRESA", dados.colunas[1].nome);
  ASSERT_EQ(2u, dados.linhas.size());
  EXPECT_EQ("Loja Centro", dados.linhas[0][1].AsString());  // by NOMEEMPRESA
  EXPECT_EQ(0u, MensagemDe([&] { dao.CarregaLista("NADA", "", dados); })
                    .rfind("Não foi possível retornar os registros da tabela de filiais.\rMotivo: ", 0));

  matriz->vToken_autocenter = "tok-123";
  // Clearing the record first makes back() the token update alone; that statement sets only
  // TOKEN_AUTOCENTER, and its lines are joined by "\r".
  LimpaEnviados();
  ASSERT_TRUE(dao.UpdateTokenAutoCenter(*matriz));
  EXPECT_EQ(
      "UPDATE FILIAIS                                   \rSET FILIAIS.TOKEN_AUTOCENTER = :TOKEN_AUTOCENTER \r"
      "WHERE FILIAIS.CODEMPRESA = :CODEMPRESA",
      Enviados().back());
  EXPECT_EQ("tok-123", dao.FRetorna("001")->Token_autocenter());

  matriz->vNomeempresa = "Matriz Nova";
  ASSERT_TRUE(dao.FUpdate(*matriz));
  EXPECT_EQ("Matriz Nova", dao.FRetorna("001")->Nomeempresa());
  ASSERT_TRUE(dao.FDeleta("002"));
  EXPECT_EQ(nullptr, dao.FRetorna("002"));
  // a is still stored as "001", so inserting it again breaks the key and fails with the insert
  // message.
  EXPECT_EQ(0u, MensagemDe([&] { dao.FInsere(a); })
                    .rfind("Ocorreu um erro ao tentar inserir os dados da TFiliaisDao.\rMotivo: ", 0));
}

// SetClockForTesting takes a plain function, so the fake "now" is kept in a global that each case
// sets before the call.
TDateTime g_hoje;
TDateTime Hoje() { return g_hoje; }

TEST_F(FiliaisUsuariosCaixa, BranchSpecialRegimeIsValidOnlyWithinItsPeriod) {
  TRegimeEspecialDao regimes(conexao_.get());
  TRegimeEspecial r;
  r.vID = 1;
  r.vCodEmpresa = "001";
  r.vTipo = 1;
  r.vCodRegimeEspecial = "RE1";
  r.vPeriodoInicial = EncodeDateTime(2024, 1, 1);
  r.vPeriodoFinal = EncodeDateTime(2024, 6, 30);
  ASSERT_TRUE(regimes.FInsere(r));
  r.vID = 2;
  r.vCodEmpresa = "002";
  // The second regime reuses r with the same period, but its code is only blanks.
  r.vCodRegimeEspecial = "  ";
  ASSERT_TRUE(regimes.FInsere(r));

  TFiliaisDao dao(conexao_.get());
  const struct {
    TDateTime hoje;
    const char* empresa;
    bool valido;
  } casos[] = {
      {EncodeDateTime(2024, 6, 30, 18, 0), "001", true},
      {EncodeDateTime(2024, 1, 1, 8, 0), "001", true},
      {EncodeDateTime(2024, 7, 1, 0, 1), "001", false},
      {EncodeDateTime(2023, 12, 31, 23, 0), "001", false},
      {EncodeDateTime(2024, 3, 1), "002", false},  // blank regime code
      {EncodeDateTime(2024, 3, 1), "003", false},  // no regime
  };
  for (const auto& c : casos) {
    g_hoje = c.hoje;
    SetClockForTesting(Hoje);
    EXPECT_EQ(c.valido, dao.EmpresaEstaComRegimeEspecialValido(c.empresa))
        << c.empresa << " " << FormatDateTime("dd.mm.yyyy hh:nn", c.hoje);
  }
  // The real clock is put back after the loop so later tests are not affected.
  SetClockForTesting(nullptr);
}

TCadusua Usuario(const std::string& usuario, const std::string& nome, const std::string& ativo,
                 const std::string& empresa) {
  TCadusua u;
  u.vUsuario = usuario;
  u.vNome = nome;
  u.vSenha = "x";
  u.vAtivo = ativo;
  u.vCodempresa = empresa;
  u.vTplancbancario = 4;
  return u;
}

TEST_F(FiliaisUsuariosCaixa, UsersRoundTripAndPermissions) {
  TCadusuaDao dao(conexao_.get());
  EXPECT_EQ(nullptr, dao.FRetornaColecao("", true, false));
  EXPECT_EQ(nullptr, dao.FRetorna("ANA"));

  for (const TCadusua& u : {Usuario("ADMIN", "Administrador", "S", ""), Usuario("ANA", "Ana", "S", "001"),
                            Usuario("BIA", "Beatriz", "N", "001"), Usuario("CAIO", "Abel Caio", "S", "002"),
                            Usuario("DANI", "Daniela", "S", "")})
    ASSERT_TRUE(dao.FInsere(u));

  auto ana = dao.FRetorna("ANA");
  ASSERT_NE(nullptr, ana);
  EXPECT_EQ("Ana", ana->Nome());
  EXPECT_EQ(4, ana->Tplancbancario());

  auto nomes = [](const TColCadusua* l) {
    std::vector<std::string> r;
    for (size_t i = 0; l && i < l->Count(); ++i) r.push_back(l->FRetorna(static_cast<int32_t>(i))->Usuario());
    return r;
  };
  using V = std::vector<std::string>;
  // With the flags true, false all five users come back. With false, true and the "usuario"
  // column, ADMIN and the inactive BIA drop out.
  EXPECT_EQ((V{"ADMIN", "ANA", "BIA", "CAIO", "DANI"}), nomes(dao.FRetornaColecao("", true, false).get()));
  EXPECT_EQ((V{"ANA", "CAIO", "DANI"}), nomes(dao.FRetornaColecao("usuario", false, true).get()));
  // Ordered by Nome, "Abel Caio" comes before "Administrador", so CAIO is first.
  EXPECT_EQ((V{"CAIO", "ADMIN", "ANA", "BIA", "DANI"}), nomes(dao.FRetornaColecao("Nome", true, false).get()));
  // Only column names pass into the statement text.
  EXPECT_EQ("Field 'NOME; DROP TABLE CADUSUA' not found",
            MensagemDe([&] { dao.FRetornaColecao("NOME; DROP TABLE CADUSUA", true, true); }));
  // The permission name goes through the same field check as a column name, and an unknown one
  // throws instead of being run.
  EXPECT_EQ("Field 'SENHA)' not found", MensagemDe([&] { dao.VerificaPermissao("ANA", "SENHA)"); }));

  // The customer-list permission starts off, is granted, is seen both by its own reader and by
  // VerificaPermissao, and is then taken away.
  EXPECT_FALSE(dao.retornaPermissaoListaCliente("ANA"));
  ASSERT_TRUE(dao.concedePermissaoListaClientes("ANA"));
  EXPECT_TRUE(dao.retornaPermissaoListaCliente("ANA"));
  EXPECT_TRUE(dao.VerificaPermissao("ANA", "Permissaolistaclientes"));
  ASSERT_TRUE(dao.retiraPermissaoListaClientes("ANA"));
  EXPECT_FALSE(dao.retornaPermissaoListaCliente("ANA"));
  EXPECT_FALSE(dao.VerificaPermissao("NINGUEM", "PERMITEDESCONTO"));

  // Only active users are listed, so BIA is missing and index 1 is ANA; GravaPermissaoUsuarios
  // writes the flag of every listed user.
  auto ativos = dao.RetornaUsuariosPermissao("PERMITEDESCONTO");
  ASSERT_NE(nullptr, ativos);
  EXPECT_EQ((V{"ADMIN", "ANA", "CAIO", "DANI"}), nomes(ativos.get()));
  ativos->FRetorna(1)->vPermitedesconto = 1;  // ANA
  ASSERT_TRUE(dao.GravaPermissaoUsuarios("PERMITEDESCONTO", *ativos));
  EXPECT_TRUE(dao.VerificaPermissao("ANA", "PERMITEDESCONTO"));
  EXPECT_FALSE(dao.VerificaPermissao("CAIO", "PERMITEDESCONTO"));

  // Branch "001" also takes in users with no branch (ADMIN, DANI) and leaves out the inactive BIA
  // and CAIO of "002"; the names come out sorted.
  EXPECT_EQ((V{"Administrador", "Ana", "Daniela"}), dao.retornaColecaoNomes("001"));

  banco_.Exec("INSERT INTO ACESSOS VALUES ('ANA', 'CAIXA', 2)");
  // The access level is read from ACESSOS, and a missing pair gives 0; RetornaCodTipoLan returns
  // Tplancbancario, which is 4 from the helper, or 0 for an unknown user.
  EXPECT_EQ(2, dao.RetornaNivelAcesso("ANA", "CAIXA"));
  EXPECT_EQ(0, dao.RetornaNivelAcesso("ANA", "ESTOQUE"));
  EXPECT_EQ(4, dao.RetornaCodTipoLan("ANA"));
  EXPECT_EQ(0, dao.RetornaCodTipoLan("NINGUEM"));
  // With ACESSOS dropped the level query throws under its own message prefix.
  banco_.Exec("DROP TABLE ACESSOS");
  EXPECT_EQ(0u, MensagemDe([&] { dao.RetornaNivelAcesso("ANA", "CAIXA"); })
                    .rfind("Houve um erro ao consultar o usuário.\r", 0));

  ana->vNome = "Ana Maria";
  ASSERT_TRUE(dao.FUpdate(*ana));
  EXPECT_EQ("Ana Maria", dao.FRetorna("ANA")->Nome());
  ASSERT_TRUE(dao.FDeleta("BIA"));
  EXPECT_EQ(nullptr, dao.FRetorna("BIA"));
}

// Every opening shares branch "001", date 10 May 2024 and "ECF1", so the user, shift, checkout and
// hour tell them apart.
TAberturacaixa Abertura(const std::string& usuario, int32_t turno, int32_t checkout, const std::string& hora) {
  TAberturacaixa a;
  a.vCodempresa = "001";
  a.vUsuario = usuario;
  a.vCodturno = turno;
  a.vDt_abertura = EncodeDateTime(2024, 5, 10);
  a.vHora_ab = hora;
  a.vAberturaecf = "ECF1";
  a.vIdcheckout = checkout;
  a.vValorabertura = 100;
  return a;
}

TEST_F(FiliaisUsuariosCaixa, CashOpeningsRoundTripAndOpenQueries) {
  TAberturacaixaDao dao(conexao_.get());
  EXPECT_EQ(nullptr, dao.FRetornaColecao(""));
  EXPECT_FALSE(dao.RetornaCaixaAberto("ANA"));
  EXPECT_EQ(nullptr, dao.RetornaColecaoCaixasAbertos(""));

  TAberturacaixa primeira = Abertura("ANA", 1, 7, "08:00:00");
  // ValidaAbertura checks before the insert; FInsere fills the Id through the RETURNING clause,
  // which is why primeira.Id() is positive afterwards.
  ASSERT_TRUE(dao.ValidaAbertura(primeira));
  ASSERT_TRUE(dao.FInsere(primeira));
  EXPECT_GT(primeira.Id(), 0);
  // " RETURNING ABERTURACAIXA.ID" is 27 characters: 1 + 9 + 1 + 13 + 3.
  EXPECT_EQ(" RETURNING ABERTURACAIXA.ID", Enviados().back().substr(Enviados().back().size() - 27));
  EXPECT_FALSE(dao.ValidaAbertura(Abertura("ANA", 2, 7, "09:00:00")));  // ANA still has one open
  EXPECT_FALSE(dao.ValidaAbertura(Abertura("", 2, 7, "09:00:00")));

  // The lookup needs all five keys; changing only the shift to 2 finds nothing.
  auto lida = dao.FRetorna("ANA", 1, EncodeDateTime(2024, 5, 10), "ECF1", 7);
  ASSERT_NE(nullptr, lida);
  EXPECT_EQ(primeira.Id(), lida->Id());
  EXPECT_EQ(100, lida->Valorabertura());
  EXPECT_EQ(EncodeDateTime(2024, 5, 10), lida->Dt_abertura());
  EXPECT_EQ(nullptr, dao.FRetorna("ANA", 2, EncodeDateTime(2024, 5, 10), "ECF1", 7));

  EXPECT_TRUE(dao.RetornaCaixaAberto("ANA"));
  EXPECT_TRUE(dao.RetornaCaixaAbertoTurno("ANA", 1));
  EXPECT_FALSE(dao.RetornaCaixaAbertoTurno("ANA", 2));
  EXPECT_TRUE(dao.RetornaCaixaAbertoPorCheckout(7));
  EXPECT_FALSE(dao.RetornaCaixaAbertoPorCheckout(8));
  EXPECT_EQ(1, dao.RetornaTurnoCaixaAberto("ANA"));
  EXPECT_TRUE(dao.verificaUltimaAberturaOperador("ANA"));

  // Closing.
  lida->vDt_fechamento = EncodeDateTime(2024, 5, 10);
  lida->vHora_fe = "18:00:00";
  lida->vValorfechamento = 950.5;
  lida->vTotalvendas = 900;
  // Saving the closing date, hour and values is what turns the opening closed, so every open query
  // below flips to false or 0.
  ASSERT_TRUE(dao.FUpdate(*lida));
  EXPECT_FALSE(dao.RetornaCaixaAberto("ANA"));
  EXPECT_FALSE(dao.verificaUltimaAberturaOperador("ANA"));
  EXPECT_EQ(0, dao.RetornaTurnoCaixaAberto("ANA"));
  TAberturacaixa totais;
  totais.vId = primeira.Id();
  // Only vId is set; RetornaValoresFechamento fills the closing totals of that row.
  ASSERT_TRUE(dao.RetornaValoresFechamento(totais));
  EXPECT_EQ(950.5, totais.Valorfechamento());
  EXPECT_EQ(900, totais.Totalvendas());

  // ANA may open again now that her first opening is closed.
  TAberturacaixa segunda = Abertura("ANA", 1, 8, "19:00:00"), outra = Abertura("CAIO", 2, 9, "07:00:00");
  ASSERT_TRUE(dao.FInsere(segunda));
  ASSERT_TRUE(dao.FInsere(outra));
  EXPECT_GT(segunda.Id(), primeira.Id());
  // The latest opening for the branch, shift and user is segunda, which has the higher Id; shift 3
  // has none.
  auto ultima = dao.RetornaUltimoCaixaPorUsarioTurno("001", 1, "ANA");
  ASSERT_NE(nullptr, ultima);
  EXPECT_EQ(segunda.Id(), ultima->Id());
  EXPECT_EQ(nullptr, dao.RetornaUltimoCaixaPorUsarioTurno("001", 3, "ANA"));

  // Only segunda and outra are open, since primeira was closed; the filter text narrows the list
  // to CAIO.
  auto abertos = dao.RetornaColecaoCaixasAbertos("");
  ASSERT_NE(nullptr, abertos);
  EXPECT_EQ(2u, abertos->Count());
  auto doCaio = dao.RetornaColecaoCaixasAbertos("USUARIO = 'CAIO'");
  ASSERT_NE(nullptr, doCaio);
  EXPECT_EQ(1u, doCaio->Count());
  EXPECT_EQ(0u, MensagemDe([&] { dao.RetornaColecaoCaixasAbertos("NADA = 1"); })
                    .rfind("Ocorreu um erro ao tentar consulta os dados da TAberturacaixaDao.\rMotivo: ", 0));

  // The delete is keyed by user, date, hour and ECF; afterwards ANA's two openings remain.
  ASSERT_TRUE(dao.FDeleta("CAIO", EncodeDateTime(2024, 5, 10), "07:00:00", "ECF1"));
  EXPECT_FALSE(dao.RetornaCaixaAberto("CAIO"));
  EXPECT_EQ(2u, dao.FRetornaColecao("")->Count());
}

}  // namespace
}  // namespace dar
