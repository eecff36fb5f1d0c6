#include "worker/ThreadFilaIntegracao.h"

#include <optional>

#include "core/DateTime.h"
#include "core/Encoding.h"
#include "core/Exception.h"
#include "core/NumberFormat.h"
#include "core/StrUtils.h"
#include "db/Reserva.h"
#include "data/ConfiguracaoServico.h"
#include "data/FilaintegofflineDAO.h"
#include "data/RotinasComunsOffline.h"
#include "json/ClassFuncoesJson.h"
#include "json/Json.h"
#include "logging/LogArquivo.h"
#include "worker/AjusteSangria.h"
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

// ---------------------------------------------------------------- cycle texts

constexpr int32_t kLimiteLote = 50;

constexpr const char* kSqlPares = " SELECT MAQUINA, MAQUINAECF FROM IGFMAQUINA ";

// The pair's row of IGFMAQUINA, locked while this process integrates the pair.
std::string SqlReservaPar(const std::string& pFilial, const std::string& pMaquina) {
  return "SELECT MAQUINA FROM IGFMAQUINA WHERE MAQUINA = " + QuotedStr(pFilial) +
         " AND MAQUINAECF = " + QuotedStr(pMaquina) + " WITH LOCK";
}

// The width in characters of a text column; 0 when the column is not a
// CHAR or VARCHAR (no limit).
constexpr const char* kSqlLarguraColuna =
    "SELECT COALESCE(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH) AS LARGURA FROM "
    "RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON rf.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME "
    "WHERE rf.RDB$RELATION_NAME = :TABELA AND rf.RDB$FIELD_NAME = :COLUNA "
    "AND f.RDB$FIELD_TYPE IN (14, 37)";

// A failure text as it fits a column of `pLargura` characters (0: no limit).
std::string CabeNaColuna(const std::string& pTexto, int32_t pLargura) {
  return pLargura > 0 ? std::string(Utf8Prefix(pTexto, static_cast<size_t>(pLargura))) : pTexto;
}

constexpr const char* kSqlRemoveSincronizados =
    " DELETE FROM FILAINTEGOFFLINE WHERE                    FILAINTEGOFFLINE.DATA_EXECUCAO IS NOT "
    "NULL        AND FILAINTEGOFFLINE.STATUS = 2                 ";

// ------------------------------------------------------- record integration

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
    pParam.SetBlob(Utf8ToCp1252(valor));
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

struct LiberaCampos {
  void operator()(TColCampo* pCampos) const {
    LimpaLista(pCampos);
    delete pCampos;
  }
};
using Campos = std::unique_ptr<TColCampo, LiberaCampos>;

// The script's field list: the file's JSON array, one TCampo per element.
Campos LeCampos(const TJsonBase& pDocumento) {
  return Campos(TFuncoesJson::JsonToObject<TColCampo>(&pDocumento).release());
}

// --------------------------------------------------- withdrawal code width

constexpr const char* kSqlTamanhoColuna =
    "SELECT rf.RDB$FIELD_NAME AS COLUMN_NAME, f.RDB$FIELD_LENGTH AS FIELD_LENGTH      FROM "
    "RDB$RELATION_FIELDS rf              JOIN RDB$FIELDS f ON rf.RDB$FIELD_SOURCE = "
    "f.RDB$FIELD_NAME WHERE TRIM(rf.RDB$RELATION_NAME) = :TABELA   AND TRIM(rf.RDB$FIELD_NAME) = "
    ":COLUNA ";

// ------------------------------------------------------------ error table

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

// ------------------------------------------------------ cross-machine notices

constexpr const char* kSqlOutrasMaquinas =
    " Select Maquina,MaquinaECF        From IGFMaquina                 Where Maquina <> :PMaquina  "
    "       OR MaquinaECF <> :PMaqECF    Order By Maquina              ";
constexpr const char* kSqlOrdens = "Select Ordem From MvIntegTemp";
constexpr const char* kSqlInsereIntegMaquina =
    "Insert Into IntegMaquina (Ordem,Maquina,Atualizou,DataAtual,HoraAtual,MaquinaECF ) Values ( "
    ":POrdem, :PMaquina, :PAtualizou, :PDataAtual, :PHoraAtual ,:PMaqECF)    ";

std::string EntradaPar(const std::string& pFilial, const std::string& pMaquina) {
  return Trim(Trim(pFilial) + "|" + Trim(pMaquina));
}

// A pair entry split at its first "|": the branch before it, the machine after it.
std::pair<std::string, std::string> SeparaPar(const std::string& pEntrada) {
  const size_t barra = pEntrada.find('|');
  if (barra == std::string::npos) return {pEntrada, ""};
  return {pEntrada.substr(0, barra), pEntrada.substr(barra + 1)};
}

}  // namespace

// ===================================================================== cycle

TThreadFila::TThreadFila(TColFilaintegoffline* pPendencias, TEventLoop& pLoop)
    : TThread(pLoop), vConexao(std::make_unique<TSQLConnection>()), vPendencias(pPendencias) {
  AbreConexao(*vConexao);
  vTempoEsperaBloqueio = TConfiguracaoServico::Le(this).TempoEsperaBloqueio;
  vConexao->SetParam("LockTimeout", std::to_string(vTempoEsperaBloqueio));
}

TThreadFila::~TThreadFila() = default;

void TThreadFila::Execute() { ExecutaCiclo(); }

void TThreadFila::ExecutaCiclo() {
  struct Limpeza {
    TThreadFila& worker;
    ~Limpeza() { worker.LiberaRecursos(); }
  } limpeza{*this};

  Log().Info(this, "Iniciando Thread de Integração da Fila");
  try {
    std::vector<std::pair<std::string, std::string>> pares;
    {
      TSQLQuery qryPares(vConexao.get());
      qryPares.SetSQL(kSqlPares);
      qryPares.Open();
      for (; !qryPares.Eof(); qryPares.Next())
        pares.emplace_back(Trim(qryPares.FieldByName("MAQUINA").AsString()),
                           Trim(qryPares.FieldByName("MAQUINAECF").AsString()));
    }
    if (pares.empty()) return;
    vLarguraMsgErro = LarguraColuna("FILAINTEGOFFLINE", "MSG_ERRO");
    vLarguraMsgIntegErro = LarguraColuna("INTEGERRO", "MSGERRO");
    for (const auto& [filial, maquina] : pares) IntegraPar(filial, maquina);

    IniciaTransacao();
    RemoveSincronizados();
    ConfirmaTransacao();
  } catch (const Exception& e) {
    CancelaTransacao();
    Log().Erro(this, "FALHA CRITICA: " + e.Message());
  }
}

void TThreadFila::IntegraPar(const std::string& pFilial, const std::string& pMaquina) {
  // Another instance of the service on this database may hold the pair: it
  // integrates it, this one goes on with the next pair.
  TReserva reserva(*vConexao);
  if (!reserva.Toma(SqlReservaPar(pFilial, pMaquina))) {
    Log().Info(this, "Filial/Maquina: " + pFilial + ":" + pMaquina +
                         " em integração por outra instância do serviço. Seguindo para o próximo par.");
    return;
  }
  IniciaTransacao();
  Log().Info(this, "Verificando registros na fila para Filial/Maquina: " + pFilial + ":" + pMaquina);
  const int32_t quantidade = CarregaPendencias(pFilial, pMaquina);
  if (quantidade > 0) {
    Log().Info(this, "Integrando " + IntToStr(quantidade) +
                         " registros na fila para Filial/Maquina: " + pFilial + ":" + pMaquina);
    for (int32_t i = 0; i < quantidade; ++i) {
      if (!IntegraNoPonto(*vPendencias->Retorna(i), pFilial, pMaquina)) break;
    }
    NotificaMaquinas(pFilial, pMaquina);
  }
  ConfirmaTransacao();
  ExcluiScripts();
  vPendenciasConcluidas.Clear();
  vPendencias.reset();
}

bool TThreadFila::IntegraNoPonto(TFilaintegoffline& pRegistro, const std::string& pFilial,
                                 const std::string& pMaquina) {
  const std::string id = IntToStr(pRegistro.Id());
  TPontoSalvamento ponto(*vTransacao);  // undoes the record unless released
  IntegraRegistro(pRegistro, 0);
  if (pRegistro.Status() == kStatusPendente) {
    Log().Info(this, "Registro de ID " + id + " aguarda há mais de " + IntToStr(vTempoEsperaBloqueio) +
                         " s um registro bloqueado por outra transação. O lote de Filial/Maquina: " +
                         pFilial + ":" + pMaquina +
                         " termina antes dele; ele e os seguintes ficam pendentes para o próximo ciclo.");
    return false;
  }
  if (!AtualizaRegistro(pRegistro)) {
    ponto.Desfaz();
    const std::vector<TPersistent*>& concluidos = vPendenciasConcluidas.Items();
    for (size_t i = concluidos.size(); i-- > 0;) {
      if (concluidos[i] == &pRegistro) {
        vPendenciasConcluidas.Delete(static_cast<int64_t>(i));
        break;
      }
    }
    Log().Info(this, "Registro de ID " + id +
                         " desfeito: seu status não pôde ser gravado. Ele continua pendente e seu "
                         "script fica para o próximo ciclo.");
    return true;
  }
  ponto.Libera();
  return true;
}

int32_t TThreadFila::LarguraColuna(const std::string& pTabela, const std::string& pColuna) {
  TSQLQuery qry(vConexao.get());
  qry.SetSQL(kSqlLarguraColuna);
  qry.ParamByName("TABELA").SetString(pTabela);
  qry.ParamByName("COLUNA").SetString(pColuna);
  qry.Open();
  return qry.Eof() ? 0 : qry.FieldByName("LARGURA").AsInteger();
}

void TThreadFila::LiberaRecursos() noexcept {
  vQryExecute.reset();
  vTransacao.reset();  // rolls back a pair left open
  vPendenciasConcluidas.Clear();
  vPendencias.reset();
  try {
    vConexao->Close();
  } catch (const Exception& e) {
    Log().ErroExcecao(this, e);
  }
}

int32_t TThreadFila::CarregaPendencias(const std::string& pFilial, const std::string& pMaquina) {
  TFilaintegofflineDAO dao(vConexao.get());
  const std::string condicao = "CODEMPRESA = " + QuotedStr(pFilial) + " AND " + " MAQUINA = " +
                               QuotedStr(pMaquina) + " AND " + " STATUS = 0" + " ORDER BY ID ";
  vPendencias = dao.RetornaLista(kLimiteLote, condicao);
  return vPendencias ? static_cast<int32_t>(vPendencias->Count()) : 0;
}

bool TThreadFila::AtualizaRegistro(TFilaintegoffline& pRegistro) {
  try {
    TFilaintegofflineDAO dao(vConexao.get());
    return dao.AtualizaStatus(&pRegistro, " ID = " + IntToStr(pRegistro.Id()));
  } catch (const Exception& e) {
    Log().Erro(this, "Falha na atualização do registro na fila: " + e.Message());
    return false;
  }
}

void TThreadFila::RemoveSincronizados() {
  try {
    TSQLQuery qry(vConexao.get());
    Log().Info(this, "Excluindo antigos registros já sincronizados.");
    qry.SetSQL(kSqlRemoveSincronizados);
    qry.ExecSQL();
  } catch (const Exception& e) {
    Log().Info(this, "Erro ao remover registros antigos da fila");
    Log().ErroExcecao(this, e);
  }
}

bool TThreadFila::IniciaTransacao() {
  if (vConexao->InTransaction()) return true;
  PassoDeTransacao("iniciar", [this] { vTransacao.emplace(*vConexao); });
  return true;
}

bool TThreadFila::ConfirmaTransacao() {
  if (!vConexao->InTransaction()) return true;
  PassoDeTransacao("confirmar", [this] { vTransacao->Confirma(); });
  return true;
}

bool TThreadFila::CancelaTransacao() {
  if (!vConexao->InTransaction()) return true;
  PassoDeTransacao("cancelar", [this] { vTransacao->Cancela(); });
  return true;
}

// ======================================================== record integration

void TThreadFila::IntegraRegistro(TFilaintegoffline& pRegistro, int32_t pTentativa) {
  const std::string id = IntToStr(pRegistro.Id());
  std::string nomes;
  std::string valores;
  TJsonNode documento;
  Campos campos;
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

    documento = TJson::ParseText(Utf8ToUtf16(CarregaScript(pRegistro.Id())));
    if (!documento) throw Exception("Não foi possível ler o script SQL do registro de ID: " + id);
    campos = LeCampos(*documento);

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
    // A lock that another transaction holds past the wait: neither applied
    // nor failed, the record stays pending (the cycle ends its batch here).
    if (EsperaDeBloqueioEsgotada(e)) return;
    falha = e.Message();
  } catch (const std::exception& e) {
    falha = MensagemDe(e);
  }
  if (!falha) return;

  // What this attempt read is not needed by a retry or by the failure path.
  campos.reset();
  documento.reset();

  const bool deadlock = EhDeadlock(*falha);
  if (deadlock && pTentativa + 1 < kMaximoExecucoes) {
    Log().Info(this, "Erro de DeadLock ao executar Script [" + pRegistro.Script() + "] do id [" + id +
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

// ================================================== withdrawal code widths

std::string TThreadFila::AjustaScriptSangria(const std::string& pScript) {
  const std::optional<LiteralCodSangria> literal = LocalizaCodSangria(pScript);
  if (!literal) return pScript;
  const std::string codigo = pScript.substr(literal->inicio, literal->tamanho);
  RetornaTamanhoColuna("SANGRIA", "CODSANGRIA");
  if (ComprimentoCaracteres(codigo) == vTamanhoColuna) return pScript;
  std::string ajustado = pScript;
  ajustado.replace(literal->inicio, literal->tamanho,
                   Trim(CodigoSangriaAjustado(codigo, vTamanhoColuna)));
  return ajustado;
}

void TThreadFila::AjustaCodSangria(TCampo& pCampo, const TFilaintegoffline& pRegistro) {
  RetornaTamanhoColuna(UpperCase(pRegistro.Tabela()), UpperCase(pCampo.nome()));
  const std::string antigo = pCampo.valor();
  const int32_t comprimento = ComprimentoCaracteres(antigo);
  if (comprimento == vTamanhoColuna) return;
  pCampo.FValor = CodigoSangriaAjustado(antigo, vTamanhoColuna);
  const char* quando = comprimento > vTamanhoColuna
                           ? "quando xTamCodSangriaBanco < xTamCodSangriaJSON"
                           : "quando xTamCodSangriaBanco > xTamCodSangriaJSON";
  Log().Info(this, "Ajuste CodSangria: De " + antigo + " " + "para " + pCampo.FValor + quando);
}

void TThreadFila::RetornaTamanhoColuna(const std::string& pTabela, const std::string& pColuna) {
  TSQLQuery qry(vConexao.get());
  qry.SetSQL(kSqlTamanhoColuna);
  qry.ParamByName("TABELA").SetString(pTabela);
  qry.ParamByName("COLUNA").SetString(pColuna);
  qry.Open();
  if (!qry.Eof()) vTamanhoColuna = qry.FieldByName("FIELD_LENGTH").AsInteger();
  qry.Close();
}

// ================================================================ error table

void TThreadFila::GravaIntegErro(const std::string& pCodEmpresa, const std::string& pMensagem,
                                 const std::string& pMaquina) {
  if (ErroConhecido(pMensagem)) return;
  try {
    const TDateTime agora = Now();
    TSQLQuery qry(vConexao.get());
    qry.SetSQL(kSqlSequenciaIntegErro);
    qry.Open();
    const int32_t sequencia = qry.FieldByName("Seq").AsInteger();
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

// ===================================================== cross-machine notices

void TThreadFila::NotificaMaquinas(const std::string& pFilial, const std::string& pMaquina) {
  try {
    std::vector<std::string> outras;
    TSQLQuery qry(vConexao.get());
    qry.SetSQL(kSqlOutrasMaquinas);
    qry.ParamByName("PMaquina").SetString(pFilial);
    qry.ParamByName("PMaqECF").SetString(pMaquina);
    qry.Open();
    for (; !qry.Eof(); qry.Next())
      outras.push_back(EntradaPar(qry.FieldByName("Maquina").AsString(),
                                  qry.FieldByName("MaquinaECF").AsString()));
    qry.Close();
    GravaIntegMaquina(pFilial, outras, pMaquina);
  } catch (const Exception& e) {
    Log().Erro(this, "Falha na atualização do registro na fila: " + e.Message());
  }
}

void TThreadFila::GravaIntegMaquina(const std::string& pFilial, const std::vector<std::string>& pOutras,
                                    const std::string& pMaquina) {
  try {
    TSQLQuery leitor(vConexao.get());
    TSQLQuery escritor(vConexao.get());
    const TDateTime agora = Now();
    const std::string data = FormatDateTime("dd.mm.yyyy", agora);
    const std::string hora = FormatDateTime("hh:mm", agora);

    leitor.SetSQL(kSqlOrdens);
    leitor.Open();
    for (; !leitor.Eof(); leitor.Next()) {
      const int32_t ordem = leitor.FieldByName("Ordem").AsInteger();
      escritor.SetSQL("Update MvIntegGeral Set IncIntegMaquina = " + QuotedStr("N") +
                      " Where Ordem = " + IntToStr(ordem));
      escritor.ExecSQL();
      escritor.SetSQL(kSqlInsereIntegMaquina);
      escritor.ParamByName("POrdem").SetInteger(ordem);
      escritor.ParamByName("PDataAtual").SetString(data);
      escritor.ParamByName("PHoraAtual").SetString(hora);
      const auto insere = [&escritor](const std::string& pParFilial, const char* pAtualizou,
                                      const std::string& pParMaquina) {
        escritor.ParamByName("PMaquina").SetString(pParFilial);
        escritor.ParamByName("PAtualizou").SetString(pAtualizou);
        escritor.ParamByName("PMaqECF").SetString(pParMaquina);
        escritor.ExecSQL();
      };
      const std::string inclusao =
          "Inclusão na IntegMaquina: Filial:" + pFilial + ", ID:" + IntToStr(ordem);
      if (pOutras.empty()) {
        insere(pFilial, "S", pMaquina);
        Log().Info(this, inclusao + ", Filial Sinc:" + pFilial + " ");
      }
      for (const std::string& entrada : pOutras) {
        const auto [filial, maquina] = SeparaPar(entrada);
        insere(filial, "N", maquina);
        Log().Info(this, inclusao + " , Filial Sinc:" + entrada + " ");
      }
    }
  } catch (const Exception& e) {
    Log().ErroExcecao(this, e);
    throw Exception("Falha ao gravar arquivo de sincronização com outras filiais. Motivo: " +
                    e.Message());
  }
}

// ============================================================== script files

void TThreadFila::ExcluiScripts() {
  for (const TPersistent* item : vPendenciasConcluidas.Items())
    if (item) ExcluiScript(static_cast<const TFilaintegoffline*>(item)->Id());
}

}  // namespace dar
