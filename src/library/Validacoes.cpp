/*
 * Checks state tax registration numbers against per-unit rules. ValidaInscEst strips punctuation,
 * handles the exempt and empty cases, then looks the unit code up in a table of rule functions.
 * Each rule checks length and digits, and fixed prefixes or ranges. It then recomputes one or two
 * check digits from weighted digit sums and compares them with the digits in the number. The
 * helpers address digits by 1-based position and share a few remainder rules that turn a weighted
 * sum into a digit.
 */
#include "library/Validacoes.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace dar {
namespace {

// The registration number without punctuation; positions count from 1.
using Numero = std::string;

bool SoDigitos(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The position is 1-based and unchecked; every caller establishes the length first, through
// TemTamanho or a size test.
int Digito(const Numero& n, size_t posicao) { return n[posicao - 1] - '0'; }

// The number made of the digits at positions primeira .. ultima.
long Valor(const Numero& n, size_t primeira, size_t ultima) {
  long v = 0;
  // For "123" and positions 1..3 the result is 123.
  for (size_t i = primeira; i <= ultima; ++i) v = v * 10 + Digito(n, i);
  return v;
}

// Weighted sum: the first weight multiplies the digit at `primeira`, the next
// weight the digit after it, and so on.
int Soma(const Numero& n, size_t primeira, const std::vector<int>& pesos) {
  int s = 0;
  // Digits 1, 2, 3 from position 1 with weights 4, 3, 2 give 4 + 6 + 6 = 16.
  for (size_t i = 0; i < pesos.size(); ++i) s += pesos[i] * Digito(n, primeira + i);
  return s;
}

// Weights de, de-1, ..., ate.
std::vector<int> Decrescentes(int de, int ate) {
  std::vector<int> pesos;
  // Decrescentes(9, 2) is 9, 8, 7, 6, 5, 4, 3, 2: eight weights, which cover digits 1..8.
  for (int p = de; p >= ate; --p) pesos.push_back(p);
  return pesos;
}

// Check-digit rules.
int R11(int s) {
  // A remainder of 0 or 1 gives 0, any other gives 11 minus it: s = 25 leaves 3 and gives 8.
  const int r = s % 11;
  return r <= 1 ? 0 : 11 - r;
}
int R11_10(int s) {
  // Ten times the sum mod 11, with 10 mapped to 0: s = 5 gives 50 % 11 = 6.
  const int v = (10 * s) % 11;
  return v == 10 ? 0 : v;
}
int R11Sub(int s) {
  // s = 22 gives 11, which becomes 1; s = 23 gives 10, which becomes 0; s = 25 gives 8.
  const int v = 11 - s % 11;
  return v >= 10 ? v - 10 : v;
}
// A sum below 11 gives 11 minus it (s = 4 gives 7); larger sums follow R11.
int R11Low(int s) { return s < 11 ? 11 - s : R11(s); }
int R10(int s) {
  const int r = s % 10;
  // s = 23 gives 7; a multiple of 10 gives 0.
  return r == 0 ? 0 : 10 - r;
}
int RMod(int s) {
  // The plain remainder, with 10 mapped to 0.
  const int v = s % 11;
  return v == 10 ? 0 : v;
}
int R9(int s) { return s % 9; }

bool Confere(const Numero& n, size_t posicao, int valor) { return Digito(n, posicao) == valor; }

bool TemTamanho(const Numero& n, size_t tamanho) { return n.size() == tamanho && SoDigitos(n); }

// The most common form: nine digits, an optional fixed prefix, digit 9 by R11
// of the weights 9..2 over digits 1..8.
bool Padrao9(const Numero& n, std::string_view prefixo = {}) {
  // Comparing against an empty prefix compares zero characters and always matches, so the units
  // without a prefix pass none.
  return TemTamanho(n, 9) && n.compare(0, prefixo.size(), prefixo) == 0 &&
         Confere(n, 9, R11(Soma(n, 1, Decrescentes(9, 2))));
}

// PA numbers begin with 15, or with 75 to 79 for those issued later; the
// check digit is the same for every prefix.
bool ValidaPA(const Numero& n) {
  // Any one of the six prefixes, together with a valid check digit, is enough.
  for (std::string_view prefixo : {"15", "75", "76", "77", "78", "79"}) {
    if (Padrao9(n, prefixo)) return true;
  }
  return false;
}

bool ValidaACouDF(const Numero& n) {
  // Digit 12 comes from digits 1..11 and digit 13 from digits 1..12, so the second check also
  // weighs the first check digit.
  return TemTamanho(n, 13) && Confere(n, 12, R11(Soma(n, 1, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}))) &&
         Confere(n, 13, R11(Soma(n, 1, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool ValidaAL(const Numero& n) {
  // Same weights as Padrao9, but the rule is R11_10 and the prefix is fixed.
  return TemTamanho(n, 9) && n.compare(0, 2, "24") == 0 &&
         Confere(n, 9, R11_10(Soma(n, 1, Decrescentes(9, 2))));
}

bool ValidaAP(const Numero& n) {
  if (!TemTamanho(n, 9)) return false;
  const long p8 = Valor(n, 1, 8);
  int p = 0, d = 0;
  // The range of the first eight digits picks a constant p added to the sum and the digit d used
  // when the result is 11; outside both ranges both stay 0.
  if (p8 >= 3000001 && p8 <= 3017000) {
    p = 5;
  } else if (p8 > 3017000 && p8 <= 3019022) {
    p = 9;
    d = 1;
  }
  // v lies in 1..11; 10 becomes 0, and 11 (a total divisible by 11) becomes d.
  int v = 11 - (p + Soma(n, 1, Decrescentes(9, 2))) % 11;
  if (v == 10) v = 0;
  if (v == 11) v = d;
  return Confere(n, 9, v);
}

bool ValidaAM(const Numero& n) {
  return TemTamanho(n, 9) && Confere(n, 9, R11Low(Soma(n, 1, Decrescentes(9, 2))));
}

bool ValidaBA(const Numero& n) {
  if (!(TemTamanho(n, 8) || TemTamanho(n, 9))) return false;
  const size_t tam = n.size();
  // The deciding digit is the first for eight-digit numbers and the second for nine-digit ones; 0
  // to 5 or 8 choose the modulo-10 rule, and 6, 7 or 9 choose modulo 11.
  const int decisivo = Digito(n, tam == 8 ? 1 : 2);
  const bool modulo10 = decisivo <= 5 || decisivo == 8;
  auto regra = [modulo10](int s) { return modulo10 ? R10(s) : R11(s); };
  // The last digit is checked first; the one before it also weighs the last.
  const int primeiro = regra(Soma(n, 1, Decrescentes(tam - 1, 2)));
  if (!Confere(n, tam, primeiro)) return false;
  // Weights tam..3 cover digits 1..tam-2, and weight 2 goes to the last digit, already checked
  // above.
  const int segundo = regra(Soma(n, 1, Decrescentes(tam, 3)) + 2 * Digito(n, tam));
  return Confere(n, tam - 1, segundo);
}

bool ValidaCE(const Numero& n) {
  if (n.size() > 9 || !SoDigitos(n)) return false;
  // Shorter numbers are left-padded with zeros to nine digits; an empty number never gets here,
  // because ValidaInscEst rejects it first.
  const Numero completo = std::string(9 - n.size(), '0') + n;
  return Confere(completo, 9, R11(Soma(completo, 1, Decrescentes(9, 2))));
}

bool ValidaGO(const Numero& n) {
  if (!TemTamanho(n, 9)) return false;
  static const std::vector<long> kPrefixos = {10, 11, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  // The first two digits must be one of the listed prefixes.
  if (std::find(kPrefixos.begin(), kPrefixos.end(), Valor(n, 1, 2)) == kPrefixos.end())
    return false;
  const long p8 = Valor(n, 1, 8);
  // For this one base of eight digits, either 0 or 1 is accepted as the check digit.
  if (p8 == 11094402) return Digito(n, 9) == 0 || Digito(n, 9) == 1;
  const int r = Soma(n, 1, Decrescentes(9, 2)) % 11;
  int v = 11 - r;
  if (r == 0) v = 0;
  // A remainder of 0 gives 0; a remainder of 1 gives 1 only for bases inside this range, and 0
  // otherwise.
  if (r == 1) v = (p8 >= 10103105 && p8 <= 10119997) ? 1 : 0;
  return Confere(n, 9, v);
}

bool ValidaMG(const Numero& n) {
  if (!TemTamanho(n, 13)) return false;
  // A zero is inserted after the third digit, giving twelve digits built from digits 1..11 of n.
  const Numero t = n.substr(0, 3) + "0" + n.substr(3, 8);
  int soma = 0;
  int peso = 2;
  // From the rightmost digit, the weights alternate 2, 1, 2, ...; a two-digit product has 9 taken
  // off, so 7 × 2 = 14 counts as 5.
  for (size_t i = t.size(); i >= 1; --i) {
    int produto = Digito(t, i) * peso;
    if (produto >= 10) produto -= 9;
    soma += produto;
    peso = peso == 2 ? 1 : 2;
  }
  return Confere(n, 12, R10(soma)) &&
         Confere(n, 13, R11(Soma(n, 1, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool ValidaMT(const Numero& n) {
  if (n.size() < 9) return false;
  // Shorter numbers are left-padded to eleven characters; longer ones keep only their first
  // eleven, and the rest is not examined.
  Numero completo = n.size() < 11 ? std::string(11 - n.size(), '0') + n : n.substr(0, 11);
  return SoDigitos(completo) &&
         Confere(completo, 11, R11(Soma(completo, 1, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool ValidaPR(const Numero& n) {
  return TemTamanho(n, 10) && Confere(n, 9, R11(Soma(n, 1, {3, 2, 7, 6, 5, 4, 3, 2}))) &&
         Confere(n, 10, R11(Soma(n, 1, {4, 3, 2, 7, 6, 5, 4, 3, 2})));
}

bool ValidaPE(const Numero& n) {
  // In the nine-digit form, digit 8 comes from digits 1..7 and digit 9 from digits 1..8; otherwise
  // only the fourteen-digit form with R11Sub is accepted.
  if (TemTamanho(n, 9))
    return Confere(n, 8, R11(Soma(n, 1, Decrescentes(8, 2)))) &&
           Confere(n, 9, R11(Soma(n, 1, Decrescentes(9, 2))));
  return TemTamanho(n, 14) &&
         Confere(n, 14, R11Sub(Soma(n, 1, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool ValidaRJ(const Numero& n) {
  return TemTamanho(n, 8) && Confere(n, 8, R11(Soma(n, 1, {2, 7, 6, 5, 4, 3, 2})));
}

bool ValidaRN(const Numero& n) {
  if (!(TemTamanho(n, 9) || TemTamanho(n, 10))) return false;
  const int tam = static_cast<int>(n.size());
  // The last digit is checked with weights tam..2 over all the digits before it.
  return Confere(n, n.size(), R11_10(Soma(n, 1, Decrescentes(tam, 2))));
}

bool ValidaRS(const Numero& n) {
  // The first three digits must not all be zero.
  return TemTamanho(n, 10) && Valor(n, 1, 3) >= 1 &&
         Confere(n, 10, R11(Soma(n, 1, {2, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool ValidaRO(const Numero& n) {
  // The old nine-character form drops its first three characters.
  const Numero completo = n.size() == 9 ? "00000000" + n.substr(3) : n;
  return TemTamanho(completo, 14) &&
         Confere(completo, 14, R11Sub(Soma(completo, 1, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool ValidaRR(const Numero& n) {
  return TemTamanho(n, 9) && n.compare(0, 2, "24") == 0 &&
         Confere(n, 9, R9(Soma(n, 1, {1, 2, 3, 4, 5, 6, 7, 8})));
}

bool ValidaSP(const Numero& n) {
  static const std::vector<int> kPesosPrimeiro = {1, 3, 4, 5, 6, 7, 8, 10};
  // n is never empty here, because ValidaInscEst returns early for an empty number.
  if (n[0] == 'P' || n[0] == 'p') {
    // Rural producer: "P" and nine digits; what follows is not examined.
    if (n.size() < 10) return false;
    // The nine characters after P; digit 9 uses the first-digit weights, which cover digits 1..8.
    const Numero q = n.substr(1, 9);
    return SoDigitos(q) && Confere(q, 9, RMod(Soma(q, 1, kPesosPrimeiro)));
  }
  if (n.size() < 12) return false;
  const Numero d = n.substr(0, 12);
  // The first check digit, at position 9, comes from digits 1..8, and the second, at position 12,
  // from digits 1..11; characters after the twelfth are ignored.
  return SoDigitos(d) && Confere(d, 9, RMod(Soma(d, 1, kPesosPrimeiro))) &&
         Confere(d, 12, RMod(Soma(d, 1, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool ValidaTO(const Numero& n) {
  if (TemTamanho(n, 9)) return Confere(n, 9, R11(Soma(n, 1, Decrescentes(9, 2))));
  if (!TemTamanho(n, 11)) return false;
  // Characters 3 and 4 are a type code that is dropped before summing; digits 1..8 of the
  // remaining nine are weighted, and the result is compared with digit 11 of n.
  const std::string_view tipo = std::string_view(n).substr(2, 2);
  if (tipo != "01" && tipo != "02" && tipo != "03" && tipo != "99") return false;
  const Numero semTipo = n.substr(0, 2) + n.substr(4);
  return Confere(n, 11, R11(Soma(semTipo, 1, Decrescentes(9, 2))));
}

struct Regra {
  const char* uf;
  bool (*valida)(const Numero&);
};

// Unit codes are matched exactly, so a lower-case code falls through to the final return.
const Regra kRegras[] = {
    {"AC", ValidaACouDF},
    {"AL", ValidaAL},
    {"AP", ValidaAP},
    {"AM", ValidaAM},
    {"BA", ValidaBA},
    {"CE", ValidaCE},
    {"DF", ValidaACouDF},
    {"ES", [](const Numero& n) { return Padrao9(n); }},
    {"GO", ValidaGO},
    {"MA", [](const Numero& n) { return Padrao9(n, "12"); }},
    {"MG", ValidaMG},
    {"MT", ValidaMT},
    {"MS", [](const Numero& n) { return Padrao9(n, "28"); }},
    {"PA", ValidaPA},
    {"PB", [](const Numero& n) { return Padrao9(n); }},
    {"PR", ValidaPR},
    {"PE", ValidaPE},
    {"PI", [](const Numero& n) { return Padrao9(n); }},
    {"RJ", ValidaRJ},
    {"RN", ValidaRN},
    {"RS", ValidaRS},
    {"RO", ValidaRO},
    {"RR", ValidaRR},
    {"SC", [](const Numero& n) { return Padrao9(n); }},
    {"SP", ValidaSP},
    {"SE", [](const Numero& n) { return Padrao9(n); }},
    {"TO", ValidaTO},
};

}  // namespace

bool TValidacoes::ValidaInscEst(const std::string& IE, const std::string& UF) {
  Numero n;
  for (char c : IE)
    if (c != '.' && c != '-' && c != '/' && c != ',') n.push_back(c);
  // Compared after stripping and with letter case: "isento" is not treated as exempt and goes on
  // to the rules.
  if (n == "ISENTO") return true;
  if (n.empty()) return false;
  for (const Regra& regra : kRegras)
    if (UF == regra.uf) return regra.valida(n);
  return true;
}

}  // namespace dar
