// The system's error family. Every failure the system raises derives from
// Exception, which carries a message text and a class name; the log writes it
// as "Exceção " + ClassName() + ": " + Message(). C++ exceptions that do not
// derive from Exception are "errors outside the system's error family": the
// system's guards let them pass.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace dar {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  ~Exception() override = default;

  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

  // The error's class name, e.g. "Exception", "EDatabaseError".
  virtual const char* ClassName() const noexcept { return "Exception"; }

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

#define DAR_DECLARE_EXCEPTION(Name, Base)                                   \
  class Name : public Base {                                                \
   public:                                                                  \
    using Base::Base;                                                       \
    const char* ClassName() const noexcept override { return #Name; }      \
  };

// A failure reported by the database. Besides its text it may carry the
// database's error codes, in the order the server reported them (empty when
// the failure was not the server's), so a caller can tell conditions apart
// without reading the text.
class EDatabaseError : public Exception {
 public:
  explicit EDatabaseError(std::string message, std::vector<long> codigos = {})
      : Exception(std::move(message)), codigos_(std::move(codigos)) {}
  const char* ClassName() const noexcept override { return "EDatabaseError"; }
  const std::vector<long>& Codigos() const noexcept { return codigos_; }

 private:
  std::vector<long> codigos_;
};

DAR_DECLARE_EXCEPTION(EConvertError, Exception)
DAR_DECLARE_EXCEPTION(EInvalidCast, Exception)
DAR_DECLARE_EXCEPTION(EVariantError, Exception)
DAR_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
DAR_DECLARE_EXCEPTION(EPropertyError, Exception)
DAR_DECLARE_EXCEPTION(EPropertyConvertError, Exception)
DAR_DECLARE_EXCEPTION(EListError, Exception)
DAR_DECLARE_EXCEPTION(EStringListError, Exception)
DAR_DECLARE_EXCEPTION(EInOutError, Exception)
DAR_DECLARE_EXCEPTION(EFOpenError, Exception)
DAR_DECLARE_EXCEPTION(EFCreateError, Exception)
DAR_DECLARE_EXCEPTION(EOSError, Exception)
DAR_DECLARE_EXCEPTION(EThread, Exception)
DAR_DECLARE_EXCEPTION(ERangeError, Exception)
DAR_DECLARE_EXCEPTION(EIntOverflow, Exception)
DAR_DECLARE_EXCEPTION(EOutOfMemory, Exception)
DAR_DECLARE_EXCEPTION(EClassNotFound, Exception)
DAR_DECLARE_EXCEPTION(ERegistryException, Exception)

// The text the log writes for an exception: "Exceção <class>: <message>".
std::string ExceptionText(const Exception& e);

// A one-line description of any caught failure: ExceptionText() for the
// system's errors, what() for other C++ exceptions, "exceção desconhecida"
// otherwise. Never raises.
std::string DescribeException(std::exception_ptr error) noexcept;

}  // namespace dar
