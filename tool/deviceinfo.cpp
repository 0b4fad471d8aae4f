// SPDX-License-Identifier: MIT
// Reports on the PIN pad (classic GIN or ABECS 2 GIX), its acquirer networks and
// applications, the deletion of tables, the MNU menu test and the CLX closing screen.
#include "deviceinfo.h"

#include <cstdio>
#include <cstring>

#include "frame.h"

namespace dravinoscope {
namespace {

constexpr int kInfoSize = 240;  // the largest GIN answer, a network with 99 SAM entries
constexpr int kGixValueSize = 100;
constexpr int kStatusColumn = 47;

// How a GIX value is shown.
enum class GixShape { kText, kCapabilities, kDisplaySize, kResolution, kImageFormats };

struct GixRow {
  int identifier;
  const char* label;
  const char* missingText;  // null: an optional line, left out when the answer lacks it
  GixShape shape;
};

const GixRow kGixRows[] = {
    {0x8004, "Fabricante", "Erro ao capturar ABECS_PP_MNNAME na resposta - GIX\n", GixShape::kText},
    {0x8003, "Modelo", "Erro ao capturar ABECS_PP_MODEL na resposta - GIX\n", GixShape::kText},
    {0x8006, "Versao firmware", "Erro ao capturar ABECS_PP_SOVER na resposta - GIX\n",
     GixShape::kText},
    {0x8007, "Versao especificacao", "Erro ao capturar ABECS_PP_SPECVER na resposta - GIX\n",
     GixShape::kText},
    {0x8008, "Verao aplicacao", "Erro ao capturar ABECS_PP_MANVERS na resposta - GIX\n",
     GixShape::kText},
    {0x8001, "Numero de serie:", "Erro ao capturar ABECS_PP_SERNUM na resposta - GIX\n",
     GixShape::kText},
    {0x8002, "Part number:", "Erro ao capturar ABECS_PP_PARTNBR na resposta - GIX\n",
     GixShape::kText},
    {0x8005, nullptr, "Erro ao capturar ABECS_PP_CAPAB na resposta - GIX\n",
     GixShape::kCapabilities},
    {0x8009, "Ver. da App. Abecs:", "Erro ao capturar ABECS_PP_APPVERS na resposta - GIX\n",
     GixShape::kText},
    {0x800A, "Ver. da App. Extensao:", "Erro ao capturar ABECS_PP_GENVERS na resposta - GIX\n",
     GixShape::kText},
    {0x8010, "Ver. do Kernel EMV para ICC:",
     "Erro ao capturar ABECS_PP_KRNLVER na resposta - GIX\n", GixShape::kText},
    {0x8011, "Ver. princ. do Kernel EMV CTLS:", nullptr, GixShape::kText},
    {0x8012, "Ver. do Kernel EMV CTLS (MasterCard):", nullptr, GixShape::kText},
    {0x8013, "Ver. do Kernel EMV CTLS (VISA):", nullptr, GixShape::kText},
    {0x8014, "Ver. do Kernel EMV CTLS (Amex):", nullptr, GixShape::kText},
    {0x8020, "Display-(LinhasXColunas):",
     "Erro ao capturar o tamanho do display (0x8020) na resposta - GIX\n", GixShape::kDisplaySize},
    {0x8021, "Resolucao Display:", nullptr, GixShape::kResolution},
    {0x8022, nullptr, nullptr, GixShape::kImageFormats},
};

// The capabilities value "01": contactless reader, then the display kind.
void PrintCapabilities(const char* text) {
  const char* contactless = "N\\A";
  if (text[0] == '0') {
    contactless = "NAO";
    gTool.ctlsSupported = 0;
  } else if (text[0] == '1') {
    contactless = "SIM";
    gTool.ctlsSupported = 1;
  }
  PrintField("Suporta CTLS(?):", contactless, -1, true, true);
  static const char* const kDisplayKinds[] = {"NAO POSSUI", "POSSUI(Monocromatico)",
                                              "POSSUI(Colorido)"};
  const char* display = text[1] >= '0' && text[1] <= '2' ? kDisplayKinds[text[1] - '0'] : "N\\A";
  PrintField("Possui Dislay Grafico(?):", display, -1, true, true);
}

// text holds the value's length characters and NULs after them, so that a position at or
// beyond the length reads as absent.
void PrintGixValue(const GixRow& row, const char* value, int length, const char* text) {
  char shown[32];
  switch (row.shape) {
    case GixShape::kText:
      PrintField(row.label, value, length, true, true);
      break;
    case GixShape::kCapabilities:
      PrintCapabilities(text);
      break;
    case GixShape::kDisplaySize:
      std::snprintf(shown, sizeof shown, "%2.2s x %2.2s", text, text + 2);
      PrintField(row.label, shown, -1, true, true);
      break;
    case GixShape::kResolution:
      if (length == 8)
        std::snprintf(shown, sizeof shown, "%4.4s x %4.4s", text, text + 4);
      else
        std::snprintf(shown, sizeof shown, "0%3.3s x 0%3.3s", text, text + 3);
      PrintField(row.label, shown, -1, true, true);
      break;
    case GixShape::kImageFormats:
      PrintField("Suporta PNG(?):", text[0] == '1' ? "SIM" : "NAO", -1, true, true);
      PrintField("Suporta JPG(?):", text[1] == '1' ? "SIM" : "NAO", -1, true, true);
      break;
  }
}

// One index of GIN ("01".."99") from a number.
void IndexText(int number, char* index) {
  FormatDecimal(static_cast<unsigned>(number), 2, index);
  index[2] = '\0';
}

// The applications table: a 2-column "#" cell and a 47-column "STATUS" cell.
const int kApplicationColumns[] = {3, 51};
constexpr int kApplicationColumnCount = 2;
constexpr int kTableWidth = 53;

}  // namespace

int ShowDeviceInfo() {
  EchoText("\n", true);
  PrintBanner("Informacoes gerais do Pin-Pad");
  char info[kInfoSize];
  FillSpaces(info, sizeof info);
  const int result = api::PP_GetInfo("00", info);
  if (result != PP_OK) return result;
  PrintField("Fabricante", info, 20, true, true);
  PrintField("Modelo", info + 20, 20, true, true);
  PrintField("Versao firmware", info + 40, 20, true, true);
  PrintField("Versao especificacao", info + 60, 4, true, true);
  PrintField("Versao aplicacao", info + 64, 16, true, true);
  PrintField("Numero de serie", info + 80, 20, true, true);
  if (info[39] == 'c' || info[39] == 'C') gTool.ctlsSupported = 1;
  EchoText("\n\n", true);
  ListAcquirerNetworks();
  return PP_OK;
}

void ListAcquirerNetworks() {
  PrintBanner("Redes Adquirentes");
  for (int number = 1; number <= 9; ++number) {
    char index[3];
    IndexText(number, index);
    char info[kInfoSize];
    FillSpaces(info, sizeof info);
    const int result = api::PP_GetInfo(index, info);
    if (result == PP_ERR_INVPARM || result == PP_ERR_TIMEOUT) break;
    if (result == 22) continue;  // no such network
    PrintField("Rede", info, 20, true, true);
    if (number == 3 && ParseDecimal(info + 40, 2) != 0) EchoText("  Possui SAM ", true);
    PrintField("Versao aplicacao", info + 20, 13, true, true);
    PrintField("Informacoes proprietarias", info + 33, 7, true, true);
  }
}

int ShowDeviceInfoAbecs() {
  int result = api::PP_AbecsStartCmd("GIX");
  if (result != PP_OK) return ReportError(result, "Erro ao iniciar comando GIX\n");
  result = api::PP_AbecsExecNBlk();
  if (result != PP_OK) return ReportError(result, "Erro ao executar comando GIX\n");
  EchoText("\n", true);
  PrintBanner("Informacoes gerais do Pin-Pad");
  for (const GixRow& row : kGixRows) {
    char value[kGixValueSize];
    int length = 0;
    result = api::PP_AbecsGetResp(row.identifier, kGixValueSize, &length, value);
    if (result != PP_OK) {
      if (row.missingText) return ReportError(result, row.missingText);
      continue;
    }
    if (length < 0) length = 0;
    if (length > kGixValueSize) length = kGixValueSize;
    char text[kGixValueSize + 1] = {};
    std::memcpy(text, value, static_cast<size_t>(length));
    PrintGixValue(row, value, length, text);
  }
  EchoText("\n\n", true);
  ListAcquirerNetworks();
  return PP_OK;
}

void TestApplications() {
  char rule[kTableWidth];
  BuildRule(kBoxTopLeft, kBoxHorizontal, kBoxTopJunction, kApplicationColumns,
            kApplicationColumnCount, kBoxTopRight, rule, kTableWidth);
  EchoText(rule, true);
  EchoText("\n", true);
  PrintCell(2, "#");
  PrintCell(kStatusColumn, "STATUS");
  EchoChar(kBoxVertical, true);
  EchoText("\n", true);
  BuildRule(kBoxLeftJunction, kBoxHorizontal, kBoxCross, kApplicationColumns,
            kApplicationColumnCount, kBoxRightJunction, rule, kTableWidth);
  EchoText(rule, true);
  for (int number = 1; number <= 25; ++number) {
    char index[3];
    IndexText(number, index);
    char info[kInfoSize];
    FillSpaces(info, sizeof info);
    const int result = api::PP_GetInfo(index, info);
    char status[kStatusColumn + 1];
    if (result == PP_OK)
      std::snprintf(status, sizeof status, "Aplicacao Presente - [%.20s]", info);
    else if (result == 22)
      std::snprintf(status, sizeof status, "Aplicacao Ausente");
    else
      std::snprintf(status, sizeof status, "Erro - [%.20s]", info);
    EchoText("\n", true);
    PrintCell(2, index);
    PrintCell(kStatusColumn, status);
    EchoChar(kBoxVertical, true);
  }
  EchoText("\n", true);
  BuildRule(kBoxBottomLeft, kBoxHorizontal, kBoxBottomJunction, kApplicationColumns,
            kApplicationColumnCount, kBoxBottomRight, rule, kTableWidth);
  EchoText(rule, true);
  EchoText("\n\n", true);
}

void DeleteTable() {
  EchoText("\nDigite o indice da tabela a ser deletada (00 - Geral):", true);
  char index[3] = "00";
  if (!ReadTwoCharField("Tabela", index)) return;
  // Version 0000000000 erases the tables of that acquirer, or of all for "00".
  char input[13];
  std::snprintf(input, sizeof input, "%c%c0000000000", index[0], index[1]);
  int result = api::PP_TableLoadInit(input);
  if (result == PP_OK || result == 20) result = api::PP_TableLoadEnd();
  if (result != PP_OK && result != 20) {
    EchoFormat(true, "\nErro ao apagar a tabela - [%d]\n\n", result);
    return;
  }
  EchoText("\nTabela deletada com sucesso...\n\n", true);
}

int TestMenuAbecs() {
  for (int expected = 1; expected <= 5; ++expected) {
    int result = api::PP_AbecsStartCmd("MNU");
    if (result != PP_OK) return ReportError(result, "Erro ao iniciar comando MNU\n");
    char title[32];
    std::snprintf(title, sizeof title, "Escolha \na Opcao: %2.2d", expected);
    const unsigned char timeoutS = 0x0A;
    result = api::PP_AbecsSetParam(12, 1u, &timeoutS);
    if (result != PP_OK)
      return ReportError(result, "Erro ao setar parametro (Timeout) no comando MNU\n");
    result = api::PP_AbecsSetParam(27, static_cast<unsigned>(std::strlen(title)), title);
    if (result != PP_OK)
      return ReportError(result, "Erro ao setar parametro (Titulo) no comando MNU\n");
    for (int option = 1; option <= 5; ++option) {
      char text[9];
      std::snprintf(text, sizeof text, "Opcao-%2.2d", option);
      result = api::PP_AbecsSetParam(32, 8u, text);
      if (result != PP_OK)
        return ReportError(result, "Erro ao setar parametro (Opcoes) no comando MNU\n");
    }
    result = api::PP_AbecsStartExec();
    if (result != PP_OK) return ReportError(result, "Erro ao executar comado blocante MNU\n");
    EchoFormat(false, "\nESCOLHA A OPCAO: %2.2d NO PINPAD\t", expected);
    char message[kDisplaySize];
    do {
      if (const int stopped = CheckEscape(13)) return stopped;
      result = api::PP_AbecsFinishExec(message);
    } while (result == PP_PROCESSING || result == PP_NOTIFY);
    if (result != PP_OK) return result;
    char selection[2];
    int length = 0;
    result = api::PP_AbecsGetResp(0x804D, 2, &length, selection);
    if (result != PP_OK) return result;
    if (length < 0) length = 0;
    if (length > 2) length = 2;
    char shown[3];
    CopyPrintable(selection, length, shown);
    if (ParseDecimal(selection, length) != expected) {
      EchoFormat(false, "[SELECIONADA: %2.2s] [PROBLEMA NA SELECAO]\n\n", shown);
      return 79;  // "MENU COM PROBLEMA"
    }
    EchoFormat(false, "[SELECIONADA: %2.2s] [OK]", shown);
  }
  EchoText("\n\n", false);
  return PP_OK;
}

int CloseWithClx() {
  // Seven display lines of 16 characters.
  char screen[120];
  std::snprintf(screen, sizeof screen,
                "                \n                \n                \n  Dravinoscope  \n"
                "     %6.6s     \n                \n                \n",
                kToolVersion);
  int result = api::PP_AbecsStartCmd("CLX");
  if (result != PP_OK) return ReportError(result, "Erro ao iniciar comando CLX");
  result = api::PP_AbecsSetParam(27, static_cast<unsigned>(std::strlen(screen)), screen);
  if (result != PP_OK) return ReportError(result, "Erro ao setar parametros no comando CLX");
  result = api::PP_AbecsExecNBlk();
  if (result != PP_OK) return ReportError(result, "Erro ao executar comando nao blocante CLX");
  return PP_OK;
}

}  // namespace dravinoscope
