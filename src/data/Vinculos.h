// How the DAOs send values to statement parameters. Every DAO binds through
// these functions, so one rule for a kind of value lives in one place; each
// is named for what it sends.
//
// A date of zero means "no date" and is sent as NULL typed as a date, by
// every date function below.
//
// Thread safety: pure functions of their arguments.
#pragma once

#include <string>

#include "core/DateTime.h"
#include "core/Persistent.h"
#include "core/Variant.h"
#include "db/SQLQuery.h"

namespace dar {

// Other dates as the text "dd.mm.yyyy hh:mm:ss", which the database converts.
void VinculaDataComoTexto(TParam& pParam, TDateTime pData);
// Other dates as a timestamp.
void VinculaDataComoTimestamp(TParam& pParam, TDateTime pData);

// Text (UTF-8) sent unchanged as its Windows-1252 bytes in a byte block.
void VinculaTextoComoBytes(TParam& pParam, const std::string& pTexto);

// A property value by its kind, as the generic DAO sends it: a date-time by
// VinculaDataComoTexto, a 64-bit integer as a 32-bit one (raises outside
// that range), a Boolean as 1 or 0, anything else as it is (empty text stays
// empty text, not NULL).
void VinculaValorComDataEmTexto(TParam& pParam, const Variant& pValor);

// A published property of pObjeto by its declared type, as the table DAOs
// send it: a TDateTime by VinculaDataComoTimestamp, an integer, a floating
// value, anything else as text.
void VinculaPropriedadePeloTipo(TParam& pParam, const TPropInfo& pPropriedade, const TPersistent& pObjeto);

}  // namespace dar
