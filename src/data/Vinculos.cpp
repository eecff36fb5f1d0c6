/*
 * Implements the binding rules. A zero date becomes a date-typed NULL through one shared check,
 * and other dates go as formatted text or as a timestamp. Text goes as Windows-1252 bytes, and
 * property values are sent by their Variant kind or by their declared type.
 */
#include "data/Vinculos.h"

#include "core/Encoding.h"

namespace dar {
namespace {

// True (and the parameter bound as NULL) for the date zero.
bool VinculaSemData(TParam& pParam, TDateTime pData) {
  // Only an exact 0.0 counts as no date; any other value, even a fraction of a day, is sent.
  if (pData.value != 0.0) return false;
  pParam.SetNull(TFieldType::ftDate);
  return true;
}

}  // namespace

void VinculaDataComoTexto(TParam& pParam, TDateTime pData) {
  if (!VinculaSemData(pParam, pData)) pParam.SetString(FormatDateTime("dd.mm.yyyy hh:mm:ss", pData));
}

void VinculaDataComoTimestamp(TParam& pParam, TDateTime pData) {
  if (!VinculaSemData(pParam, pData)) pParam.SetValue(Variant(pData));
}

void VinculaTextoComoBytes(TParam& pParam, const std::string& pTexto) { pParam.SetBlob(Utf8ToCp1252(pTexto)); }

void VinculaValorComDataEmTexto(TParam& pParam, const Variant& pValor) {
  switch (pValor.kind()) {
    case Variant::Kind::DateTime: VinculaDataComoTexto(pParam, pValor.AsDateTime()); break;
    case Variant::Kind::Int64: pParam.SetInteger(pValor.AsInteger()); break;
    case Variant::Kind::Boolean: pParam.SetInteger(pValor.AsBoolean() ? 1 : 0); break;
    default: pParam.SetValue(pValor); break;
  }
}

void VinculaPropriedadePeloTipo(TParam& pParam, const TPropInfo& pPropriedade, const TPersistent& pObjeto) {
  const Variant v = pPropriedade.get(pObjeto);
  // The date test comes before the kind tests, so a date-time property always takes the timestamp
  // rule, whatever its kind.
  if (pPropriedade.IsDateTime())
    VinculaDataComoTimestamp(pParam, v.AsDateTime());
  else if (pPropriedade.kind == TTypeKind::Integer)
    pParam.SetInteger(v.AsInteger());
  else if (pPropriedade.kind == TTypeKind::Float)
    pParam.SetDouble(v.AsDouble());
  else
    pParam.SetString(v.AsString());
}

}  // namespace dar
