// Fixture of the table DAO tests: a fresh embedded database holding the
// service's schema and the business library's tables (sql/library.sql), one
// open connection to it, and the texts of the statements sent while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Encoding.h"
#include "core/Exception.h"
#include "db/SQLQuery.h"
#include "support/TempDatabase.h"

namespace dar::test {

// The message of the system error `f` raises, or "(nenhuma exceção)".
inline std::string MensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nenhuma exceção)";
}

class BancoBiblioteca : public ::testing::Test {
 protected:
  BancoBiblioteca()
      : banco_(ReadTextFile(std::string(DAR_SOURCE_DIR) + "/sql/library.sql")),
        conexao_(banco_.Connect()) {
    Enviados().clear();
    SetStatementTraceForTesting([](const std::string& sql) { Enviados().push_back(sql); });
  }
  ~BancoBiblioteca() override { SetStatementTraceForTesting(nullptr); }

  // Statement texts sent since the fixture was made (or since LimpaEnviados).
  static std::vector<std::string>& Enviados() {
    static std::vector<std::string> textos;
    return textos;
  }
  void LimpaEnviados() { Enviados().clear(); }

  // The first column of the first row of `sql` as text, left out of Enviados().
  std::string Consulta(const std::string& sql) {
    const std::vector<std::string> antes = Enviados();
    std::string r = banco_.Scalar(sql);
    Enviados() = antes;
    return r;
  }

  TempDatabase banco_;
  std::unique_ptr<TSQLConnection> conexao_;
};

}  // namespace dar::test
