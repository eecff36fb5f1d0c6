#include "platform/Parada.h"
#include "worker/ThreadFilaIntegracao.h"

#include <optional>

#include "core/DateTime.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/NumberFormat.h"
#include "core/StrUtils.h"
#include "data/FilaintegofflineDAO.h"
#include "data/Vinculos.h"
#include "json/ClassFuncoesJson.h"
#include "json/Json.h"
#include "logging/LogArquivo.h"
#include "worker/Base64.h"
#include "worker/ScriptFila.h"

namespace dar {

namespace {

TLogArquivo& Log() { return TLogArquivo::Instancia(); }

// The message of a failure: the system's errors carry it; other C++ errors
// give their what().
std::string MensagemDe(const std::exception& e) {
  if (const auto* erro = dynamic_cast<const Exception*>(&e)) return erro->Message();
  return e.what();
}

constexpr int32_t kMaximoExecucoes = 5;
constexpr const char* kCampoScript = "SQLVELMORAOFFLINE";
constexpr const char* kDataZero = "30.12.1899 00:00:00";

bool EhDeadlock(const std::string& pMensagem) { return Contains(UpperCase(pMensagem), "DEADLOCK"); }

bool TabelaSangria(const TFilaintegoffline& pRegistro) {
  const std::string tabela = Trim(pRegistro.Tabela());
  return tabela == "SANGRIA" || tabela == "ESPELHOSANGRIA";
}

// How a field appears in the value list of the failure log line.
enum class FormaValor { NaoVinculado, EntreAspas, SemAspas };

FormaValor FormaDoTipo(const std::string& pTipo) {
  if (pTipo == "S" || pTipo == "C" || pTipo == "D" || pTipo == "B" || pTipo == "BI")
    return FormaValor::EntreAspas;
  if (pTipo == "F" || pTipo == "I") return FormaValor::SemAspas;
  return FormaValor::NaoVinculado;
}

void VinculaValor(TParam& pParam, const TCampo& pCampo) {
  const std::string& tipo = pCampo.tipo();
  const std::string& valor = pCampo.valor();
  if (tipo == "S" || tipo == "C") {
    pParam.SetString(valor);
  } else if (tipo == "D") {
    if (valor.empty() || valor == kDataZero)
      pParam.SetNull(TFieldType::ftDate);
    else
      pParam.SetString(valor);  // the database converts the date text
  } else if (tipo == "F") {
    double numero = 0;
    if (!TryStrToFloat(valor, numero)) numero = 0;
    pParam.SetDouble(numero);
  } else if (tipo == "I") {
    int32_t numero = 0;
    if (!TryStrToInt(valor, numero)) numero = 0;
    pParam.SetInteger(numero);
  } else if (tipo == "B") {
    VinculaTextoComoBytes(pParam, valor);
  } else if (tipo == "BI") {
    std::optional<std::string> bytes = DecodificaBase64(valor);
    if (!bytes)
      throw EConvertError("Valor Base64 inválido no parâmetro " + pCampo.nome() + ".");
    pParam.SetBlob(std::move(*bytes));
    pParam.SetDataType(TFieldType::ftBlob);
  }
}

// Binds one script field by its type letter and lists it for the failure
// log line; the lists grow before the binding, so a field whose binding
// fails is listed.
void VinculaCampo(TSQLQuery& pQuery, const TCampo& pCampo, std::string& pNomes,
                  std::string& pValores) {
  const FormaValor forma = FormaDoTipo(pCampo.tipo());
  if (forma == FormaValor::NaoVinculado) return;
  pNomes += ", " + pCampo.nome();
  pValores += (forma == FormaValor::EntreAspas ? QuotedStr(pCampo.valor()) : pCampo.valor()) + ", ";
  VinculaValor(pQuery.ParamByName(pCampo.nome()), pCampo);
}

using Campos = std::unique_ptr<TColCampo>;

// The script's field list: the file's JSON array, one TCampo per element.
// The tree is used up: each value leaves it as it becomes a field's, so a big
// script is not held twice.
Campos LeCampos(TJsonNode pDocumento) { return TFuncoesJson::JsonToObject<TColCampo>(std::move(pDocumento)); }

}  // namespace

std::string TThreadFila::ScriptDoRegistro(TFilaintegoffline& pRegistro) {
  if (pRegistro.Script().empty()) {
    try {
      pRegistro.vScript = TFilaintegofflineDAO(vConexao.get()).ScriptDoId(pRegistro.Id());
    } catch (const Exception&) {
      TParada::Verifica();
      // The line goes without it.
    }
  }
  return pRegistro.Script();
}

void TThreadFila::IntegraRegistro(TFilaintegoffline& pRegistro, int32_t pTentativa) {
  const std::string id = IntToStr(pRegistro.Id());
  std::string nomes;
  std::string valores;
  TJsonNode documento;
  Campos campos;
  // Lists read ahead are freed on the helper thread that made them.
  struct DevolveCampos {
    TAuxiliarScripts* auxiliar;
    Campos& campos;
    ~DevolveCampos() {
      if (auxiliar) auxiliar->Devolve(std::move(campos));
    }
  } devolveCampos{vAuxiliar.get(), campos};
  vTamanhoColuna = 0;
  // The statement stays for the next record, closed.
  struct FechaExecucao {
    std::unique_ptr<TSQLQuery>& qry;
    ~FechaExecucao() {
      try {
        if (qry) qry->Close();
      } catch (const Exception&) {
        // Nothing is open after an execution; a failing close leaves nothing to undo.
      }
    }
  } fechaExecucao{vQryExecute};

  std::optional<std::string> falha;
  try {
    Log().Info(this, "Integrando Registro de ID " + id + ", ID de Origem: " +
                         IntToStr(pRegistro.Id_origem()) + ", Filial: " + pRegistro.Codempresa() +
                         ", Máquina: " + pRegistro.Maquina() + ", Tabela: " + pRegistro.Tabela());
    if (!vQryExecute) vQryExecute = std::make_unique<TSQLQuery>();
    vQryExecute->SetConnection(vConexao.get());
    const std::string anterior = ReplaceAll(vQryExecute->SQL(), "\r\n", "");

    // The fields read ahead for this record's first attempt, or read now.
    if (vAuxiliar && pTentativa == 0) campos = vAuxiliar->Toma(pRegistro.Id());
    if (!campos) {
      documento = CarregaDocumentoScript(pRegistro.Id());
      if (!documento) throw Exception("Não foi possível ler o script SQL do registro de ID: " + id);
      campos = LeCampos(std::move(documento));
    }

    std::optional<std::string> script;
    for (const TPersistent* item : campos->Items()) {
      const auto* campo = static_cast<const TCampo*>(item);
      if (campo && campo->nome() == kCampoScript) {
        script = AjustaScriptSangria(campo->valor());
        break;
      }
    }
    if (!script || script->empty()) throw Exception("Script em branco.");

    if (anterior == *script) {
      Log().Info(this, "Reaproveitando SQL... ");
      // A record never inherits a value bound for the record before it.
      vQryExecute->ClearParamValues();
    } else {
      vQryExecute = std::make_unique<TSQLQuery>(vConexao.get());
      vQryExecute->SetSQL(*script);
    }

    const bool sangria = TabelaSangria(pRegistro);
    for (TPersistent* item : campos->Items()) {
      auto* campo = static_cast<TCampo*>(item);
      if (!campo || campo->nome() == kCampoScript) continue;
      if (sangria && Trim(campo->nome()) == "CODSANGRIA") AjustaCodSangria(*campo, pRegistro);
      VinculaCampo(*vQryExecute, *campo, nomes, valores);
    }

    vQryExecute->ExecSQL();

    pRegistro.vStatus = kStatusIntegrado;
    pRegistro.vData_execucao = Now();
    pRegistro.vMsg_erro.clear();
    vPendenciasConcluidas.Adiciona(&pRegistro);
    Log().Info(this, "Registro de ID " + id + " integrado com sucesso.");
  } catch (const EDatabaseError& e) {
    // A statement cancelled by the stop is no failure of the record.
    TParada::Verifica();
    // A lock that another transaction holds past the wait: neither applied
    // nor failed, the record stays pending (the cycle ends its batch here).
    if (EsperaDeBloqueioEsgotada(e)) return;
    falha = e.Message();
  } catch (const std::exception& e) {
    // A statement cancelled by the stop is no failure of the record.
    TParada::Verifica();
    falha = MensagemDe(e);
  }
  if (!falha) return;

  // What this attempt read is not needed by a retry or by the failure path.
  campos.reset();
  documento.reset();

  const bool deadlock = EhDeadlock(*falha);
  if (deadlock && pTentativa + 1 < kMaximoExecucoes) {
    Log().Info(this, "Erro de DeadLock ao executar Script [" + ScriptDoRegistro(pRegistro) + "] do id [" + id +
                         "]. Tentando novamente.");
    IntegraRegistro(pRegistro, pTentativa + 1);
    return;
  }

  Log().Info(this, "Registro de ID " + id + " executado com erro. Dados utilizados: " + "\r" + nomes +
                       "\r" + valores);
  pRegistro.vStatus = kStatusFalha;
  pRegistro.vMsg_erro = CabeNaColuna(*falha, vLarguraMsgErro);
  if (!deadlock) GravaIntegErro(pRegistro.Codempresa(), *falha, pRegistro.Maquina());
  Log().Erro(this, "Integração do registro de ID " + id + " falhou: " + "\r" + "Tabela: " +
                       pRegistro.Tabela() + "\r" + "Filial Origem: " + pRegistro.Codempresa() + "\r" +
                       "Maquina ORigem: " + pRegistro.Maquina() + "\r" + "Motivo: " + *falha);
}

}  // namespace dar
