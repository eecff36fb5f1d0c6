/*
 * Helpers shared by the operator commands. AbreConexaoOperador opens the database through
 * AbreConexao and rewrites a failure as an EOperacao worded for a terminal. TFiltroPar parses
 * FILIAL[:MAQUINA] and builds its SQL condition. The remaining functions format dates, first
 * lines, ID lists and aligned text tables, measuring width in UTF-8 code points.
 */
#include "service/OperacaoComum.h"

#include <algorithm>

#include "core/StrUtils.h"
#include "data/RotinasComunsOffline.h"

namespace dar {
namespace {

constexpr const char* kContateSuporte = "Entre em contato com o suporte técnico.";

// The service's connection failure, reworded for a terminal: line breaks in
// place of "<BR>", without the closing request to call support.
std::string MotivoParaTerminal(const std::string& pMensagem) {
  // "<BR>" and CRLF both become LF before the support sentence is removed; then each line is
  // trimmed and empty lines are dropped. For example, "Falha<BR> Motivo \r\nEntre em contato com o
  // suporte técnico." gives "Falha\nMotivo".
  std::string texto = ReplaceAll(ReplaceAll(pMensagem, "<BR>", "\n"), "\r\n", "\n");
  texto = ReplaceAll(texto, kContateSuporte, "");
  std::string resultado;
  size_t inicio = 0;
  // The comparison is <= so the text after the last line break is read too; inicio passes size
  // only after that last piece.
  while (inicio <= texto.size()) {
    size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    const std::string linha = Trim(std::string_view(texto).substr(inicio, fim - inicio));
    if (!linha.empty()) resultado += (resultado.empty() ? "" : "\n") + linha;
    inicio = fim + 1;
  }
  return resultado;
}

}  // namespace

std::unique_ptr<TSQLConnection> AbreConexaoOperador(bool pSemEspera) {
  auto conexao = std::make_unique<TSQLConnection>();
  // Set before opening, so it applies to this connection's transactions.
  if (pSemEspera) conexao->SetParam("WaitOnLocks", "False");
  try {
    AbreConexao(*conexao);
  } catch (const Exception& e) {
    throw EOperacao(MotivoParaTerminal(e.Message()));
  }
  return conexao;
}

TFiltroPar TFiltroPar::De(const std::string& pTexto) {
  TFiltroPar filtro;
  // Only the first colon splits the text, so "01:003:x" gives the machine "003:x".
  const size_t doisPontos = pTexto.find(':');
  filtro.Filial = pTexto.substr(0, doisPontos);
  if (doisPontos != std::string::npos) filtro.Maquina = pTexto.substr(doisPontos + 1);
  // "", ":003" and "01:" are rejected. "01" leaves Maquina unset, so the condition filters by
  // branch only.
  if (filtro.Filial.empty() || (filtro.Maquina && filtro.Maquina->empty()))
    throw EOperacao("Filial inválida: \"" + pTexto + "\". Use FILIAL ou FILIAL:MAQUINA, por exemplo 01:003.");
  return filtro;
}

std::string TFiltroPar::Condicao(const std::optional<TFiltroPar>& pFiltro, const std::string& pColunaFilial,
                                 const std::string& pColunaMaquina) {
  if (!pFiltro) return "";
  std::string condicao = pColunaFilial + " = " + QuotedStr(pFiltro->Filial);
  if (pFiltro->Maquina) condicao += " AND " + pColunaMaquina + " = " + QuotedStr(*pFiltro->Maquina);
  return condicao;
}

std::string DataHoraIso(TDateTime pData) { return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", pData); }

std::string DataHoraTexto(TDateTime pData) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", pData); }

// With neither CR nor LF, find_first_of gives npos and the whole text is returned.
std::string PrimeiraLinha(const std::string& pTexto) { return pTexto.substr(0, pTexto.find_first_of("\r\n")); }

size_t LarguraTexto(const std::string& pTexto) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of code
  // points. For example, "ção" is 5 bytes but has width 3.
  return static_cast<size_t>(std::count_if(pTexto.begin(), pTexto.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TTabelaTexto::TTabelaTexto(std::vector<std::string> pCabecalho, std::vector<bool> pNumerica)
    : cabecalho_(std::move(pCabecalho)), numerica_(std::move(pNumerica)) {
  // Missing numeric flags default to false, and flags beyond the header's length are cut.
  numerica_.resize(cabecalho_.size(), false);
}

void TTabelaTexto::Adiciona(std::vector<std::string> pLinha) {
  // Each row is padded with empty cells or cut to the header's width, so Texto can index every
  // column.
  pLinha.resize(cabecalho_.size());
  linhas_.push_back(std::move(pLinha));
}

std::string TTabelaTexto::Texto() const {
  // Each column's width is that of its widest entry, header included. For example, header "ID"
  // with cells "7" and "123" gives 3.
  std::vector<size_t> largura(cabecalho_.size());
  for (size_t c = 0; c < cabecalho_.size(); ++c) {
    largura[c] = LarguraTexto(cabecalho_[c]);
    for (const auto& linha : linhas_) largura[c] = std::max(largura[c], LarguraTexto(linha[c]));
  }
  const auto formata = [&](const std::vector<std::string>& celulas) {
    std::string linha;
    for (size_t c = 0; c < celulas.size(); ++c) {
      // Never negative, because largura[c] is at least the width of this cell.
      const std::string brancos(largura[c] - LarguraTexto(celulas[c]), ' ');
      if (c > 0) linha += "  ";
      linha += numerica_[c] ? brancos + celulas[c] : celulas[c] + brancos;
    }
    // TrimRight drops the padding of a left-aligned last column.
    return TrimRight(linha) + "\n";
  };
  std::string texto = formata(cabecalho_);
  for (const auto& linha : linhas_) texto += formata(linha);
  return texto;
}

std::string ListaIds(const std::vector<int32_t>& pIds, size_t pMaximo) {
  std::string texto;
  for (size_t i = 0; i < pIds.size() && i < pMaximo; ++i) texto += (i ? ", " : "") + std::to_string(pIds[i]);
  // For example, IDs 1 to 25 with pMaximo 20 list the first 20 followed by " ...".
  if (pIds.size() > pMaximo) texto += " ...";
  return texto;
}

}  // namespace dar
