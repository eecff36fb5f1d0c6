/*
 * Turns a caught failure into one line of text by rethrowing it and catching it by type.
 */
#include "core/Exception.h"

namespace dar {

std::string ExceptionText(const Exception& e) {
  return std::string("Exceção ") + e.ClassName() + ": " + e.Message();
}

std::string DescribeException(std::exception_ptr error) noexcept {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const Exception& e) {
      return ExceptionText(e);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "exceção desconhecida";
    }
  } catch (...) {
    // A failure raised while the inner handlers build their text ends here as an empty string.
    return std::string();
  }
}

}  // namespace dar
