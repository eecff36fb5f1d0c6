/*
 * Records a failure message in the IntegErro table, taking the row's key from the G_IntegErro
 * generator first. Messages containing any fragment of a fixed list, compared without case, are
 * skipped. An Exception while writing is only logged, so the caller goes on as if the row had been
 * recorded.
 */
#include "worker/ThreadFilaIntegracao.h"

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/StrUtils.h"
#include "logging/LogArquivo.h"

namespace dar {

namespace {

TLogArquivo& Log() { return TLogArquivo::Instancia(); }

// Messages of expected database conditions, which are not recorded.
constexpr const char* kErrosConhecidos[] = {
    "duplicidade na chave primária",
    "precisa ter um valor",
    "Violação de chave estrangeira",
    "Exceção aritmética",
    "Tentativa de atualizar um registro que está travado",
    "Erro na conversão de uma string",
    "Tempo limite de conexão excedido",
};

bool ErroConhecido(const std::string& pMensagem) {
  // Both sides are lowered, so a fragment matches in any case; the fragments are lowered again on
  // each call.
  const std::string mensagem = LowerCase(pMensagem);
  for (const char* fragmento : kErrosConhecidos)
    if (Contains(mensagem, LowerCase(fragmento))) return true;
  return false;
}

constexpr const char* kSqlSequenciaIntegErro =
    "Select Gen_id(G_IntegErro,1) As Seq From RDB$DataBase";
constexpr const char* kSqlInsereIntegErro =
    "Insert Into IntegErro ( CodEmpresa, IdIntegErro, DataErro, MsgErro , MaquinaECF) Values ( "
    ":PCodEmpresa, :PIdIntegErro, :PDataErro, :PMsgErro , :PMaqECF)      ";

}  // namespace

void TThreadFila::GravaIntegErro(const std::string& pCodEmpresa, const std::string& pMensagem,
                                 const std::string& pMaquina) {
  if (ErroConhecido(pMensagem)) return;
  try {
    const TDateTime agora = Now();
    TSQLQuery qry(vConexao.get());
    qry.SetSQL(kSqlSequenciaIntegErro);
    qry.Open();
    const int32_t sequencia = qry.FieldByName("Seq").AsInteger();
    // Closing the generator query lets the same query object be given the insert's SQL and
    // parameters.
    qry.Close();
    qry.SetSQL(kSqlInsereIntegErro);
    qry.ParamByName("PCodEmpresa").SetString(pCodEmpresa);
    qry.ParamByName("PIdIntegErro").SetInteger(sequencia);
    qry.ParamByName("PDataErro").SetString(FormatDateTime("dd.mm.yyy hh:m:ss", agora));
    qry.ParamByName("PMsgErro").SetString(CabeNaColuna(pMensagem, vLarguraMsgIntegErro));
    qry.ParamByName("PMaqECF").SetString(pMaquina);
    qry.ExecSQL();
  } catch (const Exception& e) {
    Log().Info(this, "Erro ao gravar informações na tabela IntegErro");
    Log().ErroExcecao(this, e);
  }
}

}  // namespace dar
