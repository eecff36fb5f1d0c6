// A text in memory delivered to the JSON reader in pieces of a fixed size,
// as a file being read delivers it: tests and the fuzzer check that every
// cut between pieces reads as the whole text does.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace dar::test {

class TTextoEmPedacos : public TJsonTextSource {
 public:
  // `texto` must outlive the source.
  TTextoEmPedacos(std::u16string_view texto, size_t tamanho) : texto_(texto), tamanho_(tamanho) {}

  bool Next(std::u16string& out) override {
    if (entregue_ >= texto_.size()) return false;
    const size_t n = std::min(tamanho_, texto_.size() - entregue_);
    out.append(texto_.substr(entregue_, n));
    entregue_ += n;
    return true;
  }
  size_t RemainingHint() const override { return texto_.size() - entregue_; }

  // How many units were delivered so far.
  size_t Entregue() const { return entregue_; }

 private:
  std::u16string_view texto_;
  size_t tamanho_;
  size_t entregue_ = 0;
};

}  // namespace dar::test
