// Fixtures of the DAO tests: a small entity with every kind the DAO binds,
// its DAO over test tables, and the capture of the statement texts sent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Persistent.h"
#include "data/GenericDAO.h"
#include "db/SQLQuery.h"

namespace dar::test {

// Statement lines as the database receives them: each followed by CR LF.
inline std::string Linhas(std::initializer_list<std::string> linhas) {
  std::string r;
  for (const std::string& l : linhas) r += l + "\r\n";
  return r;
}

// Records the text of every statement executed or opened while it lives.
class CapturaSQL {
 public:
  CapturaSQL() {
    Textos().clear();
    SetStatementTraceForTesting(&Registra);
  }
  ~CapturaSQL() { SetStatementTraceForTesting(nullptr); }
  CapturaSQL(const CapturaSQL&) = delete;
  CapturaSQL& operator=(const CapturaSQL&) = delete;

  std::vector<std::string> Todos() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Textos();
  }
  // The last text sent; empty when none.
  std::string Ultimo() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Textos().empty() ? std::string() : Textos().back();
  }
  void Limpa() {
    std::lock_guard<std::mutex> lock(Mutex());
    Textos().clear();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Textos() {
    static std::vector<std::string> t;
    return t;
  }
  static void Registra(const std::string& sql) {
    std::lock_guard<std::mutex> lock(Mutex());
    Textos().push_back(sql);
  }
};

enum class TSituacao { Aberta, Fechada, Cancelada };

// An entity with one property of every kind the DAO binds.
class TTesteEntidade : public TPersistent {
  DAR_PERSISTENT_CLASS
 public:
  int32_t vId = 0;
  bool vAtivo = false;
  int64_t vGrande = 0;
  double vValor = 0;
  std::string vNome;
  TDateTime vQuando;
  TSituacao vSituacao = TSituacao::Aberta;
};

inline const TClassInfo& TTesteEntidade::StaticClassInfo() {
  using T = TTesteEntidade;
  static const TClassInfo info =
      ClassInfoBuilder<T>("TTesteEntidade", &TPersistent::StaticClassInfo())
          .Integer("Id", &T::vId)
          .Boolean("Ativo", &T::vAtivo)
          .Int64("Grande", &T::vGrande)
          .Float("Valor", &T::vValor)
          .String("Nome", &T::vNome)
          .DateTime("Quando", &T::vQuando)
          .Enumeration("Situacao", &T::vSituacao, "TSituacao", {"Aberta", "Fechada", "Cancelada"})
          .Build();
  return info;
}

// The table of TTesteEntidade (plus a column no property names), the same
// columns without a key, and a table whose VALOR holds text, for
// TempDatabase's extra SQL.
inline const char kTabelasDeTeste[] =
    "CREATE TABLE TESTE_ENTIDADE (ID INTEGER NOT NULL PRIMARY KEY, ATIVO SMALLINT,\n"
    "  GRANDE INTEGER, VALOR DOUBLE PRECISION, NOME VARCHAR(40), QUANDO TIMESTAMP,\n"
    "  SITUACAO INTEGER, EXTRA VARCHAR(10));\n"
    "CREATE TABLE TESTE_SEMCHAVE (ID INTEGER, ATIVO SMALLINT, GRANDE INTEGER,\n"
    "  VALOR DOUBLE PRECISION, NOME VARCHAR(40), QUANDO TIMESTAMP, SITUACAO INTEGER);\n"
    "CREATE TABLE TESTE_TEXTO (ID INTEGER NOT NULL, VALOR VARCHAR(20), NOME VARCHAR(20),\n"
    "  EXTRA VARCHAR(10));\n";

// A DAO of TTesteEntidade over any table, with its caches in view.
class TTesteDAO : public TGenericDAO {
 public:
  explicit TTesteDAO(TSQLConnection* pConexao, std::string pTabela = "TESTE_ENTIDADE") {
    vEntidade = std::move(pTabela);
    vConexao = pConexao;
    vClass = &TTesteEntidade::StaticClassInfo();
  }
  const std::string& SQLUpdate() const { return vSQLUpdate; }
  const std::string& CamposParametros() const { return vCamposParametros; }
};

}  // namespace dar::test
