// The cash-register openings (ABERTURACAIXA, ID from the generator
// GEN_ABERTURACAIXA): entity TAberturacaixa, list TColAberturacaixa and DAO
// TAberturacaixaDao (see TabelaDao.h for what the family shares). An
// opening is still open while it has no closing time (HORA_FE).
// Thread safety: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/TabelaDao.h"

namespace dar {

class TAberturacaixa : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  int32_t vId = 0;
  std::string vCodempresa;
  std::string vUsuario;
  int32_t vCodturno = 0;
  TDateTime vDt_abertura;
  std::string vHora_ab;      // "hh:mm:ss"
  std::string vAberturaecf;  // the fiscal printer's opening number
  int32_t vIdcheckout = 0;
  double vValorabertura = 0;
  TDateTime vDt_fechamento;
  std::string vHora_fe;      // empty while open
  double vValorfechamento = 0;
  double vTotalvendas = 0;
  double vTotalsangrias = 0;
  double vTotalsuprimentos = 0;

  int32_t Id() const { return vId; }
  const std::string& Codempresa() const { return vCodempresa; }
  const std::string& Usuario() const { return vUsuario; }
  int32_t Codturno() const { return vCodturno; }
  TDateTime Dt_abertura() const { return vDt_abertura; }
  const std::string& Hora_ab() const { return vHora_ab; }
  const std::string& Aberturaecf() const { return vAberturaecf; }
  int32_t Idcheckout() const { return vIdcheckout; }
  double Valorabertura() const { return vValorabertura; }
  TDateTime Dt_fechamento() const { return vDt_fechamento; }
  const std::string& Hora_fe() const { return vHora_fe; }
  double Valorfechamento() const { return vValorfechamento; }
  double Totalvendas() const { return vTotalvendas; }
  double Totalsangrias() const { return vTotalsangrias; }
  double Totalsuprimentos() const { return vTotalsuprimentos; }
};

class TColAberturacaixa : public TColTabela<TAberturacaixa> {
  DAR_PERSISTENT_CLASS
};

class TAberturacaixaDao : public TTabelaDao {
 public:
  explicit TAberturacaixaDao(TSQLConnection* pConexao) : TTabelaDao(pConexao) {}
  std::string ClassName() const override { return "TAberturacaixaDao"; }

  // The openings matching the SQL condition pCondicao (empty: all) by ID; null when none.
  TListaPtr<TColAberturacaixa> FRetornaColecao(const std::string& pCondicao);
  // The first (lowest ID) opening with these values; null when there is none.
  std::unique_ptr<TAberturacaixa> FRetorna(const std::string& pUsuario, int32_t pcodTurno,
                                           TDateTime pDt_abertura, const std::string& pAberturaecf,
                                           int32_t pIDCheckout);
  // Inserts the opening and stores the generated ID in pObj.
  bool FInsere(TAberturacaixa& pObj);
  bool FInsereColecao(TColAberturacaixa& pList);
  // Updates the opening with pObj's ID.
  bool FUpdate(const TAberturacaixa& pObj);
  bool FUpdateColecao(const TColAberturacaixa& pList);
  bool FDeleta(const std::string& pUsuario, TDateTime pDt_abertura, const std::string& pHora_ab,
               const std::string& pAberturaEcf);

  // Reads the closing totals of the opening with pAberturacaixa's ID into it;
  // False when there is no such opening.
  bool RetornaValoresFechamento(TAberturacaixa& pAberturacaixa);
  // The queries of open openings raise Exception "Ocorreu um erro ao tentar
  // consulta os dados da TAberturacaixaDao.\rMotivo: <reason>".
  // Whether the user / the user in the shift / the checkout has an open opening.
  bool RetornaCaixaAberto(const std::string& pUsuario);
  bool RetornaCaixaAbertoTurno(const std::string& pUsuario, int32_t pCodTurno);
  bool RetornaCaixaAbertoPorCheckout(int32_t pCodCheck);
  // The open openings, further restricted by the SQL condition pCondicao; null when none.
  TListaPtr<TColAberturacaixa> RetornaColecaoCaixasAbertos(const std::string& pCondicao);
  // Whether the operator's newest opening is still open.
  bool verificaUltimaAberturaOperador(const std::string& pUsuario);
  // The shift of the user's newest open opening; 0 when none.
  int32_t RetornaTurnoCaixaAberto(const std::string& pUsuario);
  // Whether a new opening may be recorded: it names a user and a date, and
  // that user has no opening still open.
  bool ValidaAbertura(const TAberturacaixa& pAberturacaixa);
  // The newest opening (highest ID) of the user in the shift of the branch; null when none.
  std::unique_ptr<TAberturacaixa> RetornaUltimoCaixaPorUsarioTurno(const std::string& pCodEmpresa,
                                                                   int32_t pCodTurno,
                                                                   const std::string& pUsuario);

 private:
  // Runs pCorpo on a query of open openings, wrapping failures.
  template <class F>
  auto ConsultaAbertos(F&& pCorpo);
};

}  // namespace dar
