// SPDX-License-Identifier: MIT
// Reports on the PIN pad (classic GIN or ABECS 2 GIX), its acquirer networks and
// applications, the deletion of tables, the MNU menu test and the CLX closing screen.
// The identity reports also fill the PIN pad's identity record, without the padding.
#include "deviceinfo.h"

#include <cstdio>
#include <cstring>

#include "frame.h"

namespace dravinoscope {
namespace {

// The largest GIX value read for one identifier: PP_AbecsGetResp is given this size, and a longer
// reported length is clamped to it.
constexpr int kInfoSize = 240;  // the largest GIN answer, a network with 99 SAM entries
constexpr int kGixValueSize = 100;
// The width of the STATUS cell; status buffers are one byte larger so that snprintf cuts long text
// to the cell instead of widening the table.
constexpr int kStatusColumn = 47;

// How a GIX value is shown.
enum class GixShape { kText, kCapabilities, kDisplaySize, kResolution, kImageFormats };

using IdentityField = char (PinpadIdentity::*)[kIdentityValueSize];

// One line of the GIX report: the identifier that is asked for and read back, how its value is
// printed, and whether a missing value ends the report.
struct GixRow {
  int identifier;
  const char* label;
  const char* missingText;  // null: an optional line, left out when the answer lacks it
  GixShape shape;
  IdentityField field;  // where the identity record keeps it; null: not kept
};

// The row order is both the order of the identifier list sent with GIX and the order of the
// printed report. A row with a missingText ends the report at the first identifier the answer
// lacks, after the earlier rows have already printed.
const GixRow kGixRows[] = {
    {0x8004, "Fabricante", "Erro ao capturar ABECS_PP_MNNAME na resposta - GIX\n", GixShape::kText,
     &PinpadIdentity::maker},
    {0x8003, "Modelo", "Erro ao capturar ABECS_PP_MODEL na resposta - GIX\n", GixShape::kText,
     &PinpadIdentity::model},
    {0x8006, "Versao firmware", "Erro ao capturar ABECS_PP_SOVER na resposta - GIX\n",
     GixShape::kText, &PinpadIdentity::firmware},
    {0x8007, "Versao especificacao", "Erro ao capturar ABECS_PP_SPECVER na resposta - GIX\n",
     GixShape::kText, &PinpadIdentity::specificationVersion},
    {0x8008, "Verao aplicacao", "Erro ao capturar ABECS_PP_MANVERS na resposta - GIX\n",
     GixShape::kText, &PinpadIdentity::applicationVersion},
    {0x8001, "Numero de serie:", "Erro ao capturar ABECS_PP_SERNUM na resposta - GIX\n",
     GixShape::kText, &PinpadIdentity::serialNumber},
    // A PIN pad may have no part number.
    {0x8002, "Part number:", nullptr, GixShape::kText, &PinpadIdentity::partNumber},
    {0x8005, nullptr, "Erro ao capturar ABECS_PP_CAPAB na resposta - GIX\n",
     GixShape::kCapabilities, nullptr},
    {0x8009, "Ver. da App. Abecs:", "Erro ao capturar ABECS_PP_APPVERS na resposta - GIX\n",
     GixShape::kText, nullptr},
    {0x800A, "Ver. da App. Extensao:", "Erro ao capturar ABECS_PP_GENVERS na resposta - GIX\n",
     GixShape::kText, nullptr},
    {0x8010, "Ver. do Kernel EMV para ICC:",
     "Erro ao capturar ABECS_PP_KRNLVER na resposta - GIX\n", GixShape::kText, nullptr},
    {0x8011, "Ver. princ. do Kernel EMV CTLS:", nullptr, GixShape::kText, nullptr},
    {0x8012, "Ver. do Kernel EMV CTLS (MasterCard):", nullptr, GixShape::kText, nullptr},
    {0x8013, "Ver. do Kernel EMV CTLS (VISA):", nullptr, GixShape::kText, nullptr},
    {0x8014, "Ver. do Kernel EMV CTLS (Amex):", nullptr, GixShape::kText, nullptr},
    {0x8020, "Display-(LinhasXColunas):",
     "Erro ao capturar o tamanho do display (0x8020) na resposta - GIX\n", GixShape::kDisplaySize,
     nullptr},
    {0x8021, "Resolucao Display:", nullptr, GixShape::kResolution, nullptr},
    {0x8022, nullptr, nullptr, GixShape::kImageFormats, nullptr},
};
// Eighteen rows, so the identifier list sent below is 36 bytes.
constexpr int kGixRowCount = sizeof kGixRows / sizeof kGixRows[0];
// The parameter under which the identifier list is set on the GIX command, as its error text calls
// it (Lista).
constexpr int kGixIdentifierList = 0x0001;

// The capabilities value "01": contactless reader, then the display kind.
void SetContactless(Pinpad& pinpad, int ctls) {
  // ctls lives in the shared Pinpad record, so it is written under pinpad.lock, like the identity
  // fields.
  LockGuard guard(pinpad.lock);
  pinpad.ctls = ctls;
}

void PrintCapabilities(Pinpad& pinpad, const char* text) {
  const char* contactless = "N\\A";
  // Only the first character decides contactless: '0' or '1' sets ctls, and anything else,
  // including an empty value that reads as NUL, prints N\A and leaves ctls as it was.
  if (text[0] == '0') {
    contactless = "NAO";
    SetContactless(pinpad, 0);
  } else if (text[0] == '1') {
    contactless = "SIM";
    SetContactless(pinpad, 1);
  }
  PrintField(pinpad, "Suporta CTLS(?):", contactless, -1, true, true);
  static const char* const kDisplayKinds[] = {"NAO POSSUI", "POSSUI(Monocromatico)",
                                              "POSSUI(Colorido)"};
  // The second character indexes kDisplayKinds: "12" shows POSSUI(Colorido), and any character
  // outside '0' to '2' shows N\A.
  const char* display = text[1] >= '0' && text[1] <= '2' ? kDisplayKinds[text[1] - '0'] : "N\\A";
  PrintField(pinpad, "Possui Dislay Grafico(?):", display, -1, true, true);
}

// text holds the value's length characters and NULs after them, so that a position at or
// beyond the length reads as absent.
void PrintGixValue(Pinpad& pinpad, const GixRow& row, const char* value, int length,
                   const char* text) {
  // Large enough for the widest shape, "%4.4s x %4.4s": 11 characters and the NUL.
  char shown[32];
  switch (row.shape) {
    case GixShape::kText:
      // Text rows pass value with its exact length rather than the NUL-padded copy.
      PrintField(pinpad, row.label, value, length, true, true);
      break;
    case GixShape::kCapabilities:
      PrintCapabilities(pinpad, text);
      break;
    case GixShape::kDisplaySize:
      // Four characters are split two and two, so "0816" shows as "08 x 16"; a shorter value
      // prints fewer characters because text is NUL-padded.
      std::snprintf(shown, sizeof shown, "%2.2s x %2.2s", text, text + 2);
      PrintField(pinpad, row.label, shown, -1, true, true);
      break;
    case GixShape::kResolution:
      // An 8-character value splits four and four ("01200240" gives "0120 x 0240"); any other
      // length is read as two 3-character halves, each given a leading zero ("120240" gives "0120
      // x 0240").
      if (length == 8)
        std::snprintf(shown, sizeof shown, "%4.4s x %4.4s", text, text + 4);
      else
        std::snprintf(shown, sizeof shown, "0%3.3s x 0%3.3s", text, text + 3);
      PrintField(pinpad, row.label, shown, -1, true, true);
      break;
    case GixShape::kImageFormats:
      // A flag the answer lacks reads as NUL and so prints NAO.
      PrintField(pinpad, "Suporta PNG(?):", text[0] == '1' ? "SIM" : "NAO", -1, true, true);
      PrintField(pinpad, "Suporta JPG(?):", text[1] == '1' ? "SIM" : "NAO", -1, true, true);
      break;
  }
}

// One index of GIN ("01".."99") from a number.
void IndexText(int number, char* index) {
  // Two zero-padded digits: 7 becomes "07". The terminator is set next, so index can be passed to
  // PP_GetInfo as a string.
  FormatDecimal(static_cast<unsigned>(number), 2, index);
  index[2] = '\0';
}

// A PIN pad without the acquirer network asked for: ABECS PIN pads answer "invalid
// parameter" (11), older ones 22.
bool IsAbsentNetwork(int result) { return result == PP_ERR_INVPARM || result == 22; }

// A field of the PIN pad's answer into its identity record, without the padding.
void KeepIdentity(Pinpad& pinpad, char* field, const char* value, int length) {
  LockGuard guard(pinpad.lock);
  // A length at or beyond the field's size is cut to kIdentityValueSize - 1, leaving room for the
  // terminator.
  CopyTrimmed(value, length < kIdentityValueSize ? length : kIdentityValueSize - 1, field);
}

void KeepNetwork(Pinpad& pinpad, const char* index, const char* info) {
  LockGuard guard(pinpad.lock);
  PinpadIdentity& identity = pinpad.identity;
  // Once the record holds kNetworkCount networks, further ones are still printed by the caller but
  // not kept.
  if (identity.networkCount == kNetworkCount) return;
  NetworkIdentity& network = identity.networks[identity.networkCount++];
  std::memcpy(network.index, index, sizeof network.index);
  // GIN layout of a network answer: name in 0-19, application version in 20-32, proprietary
  // information in 33-39, and a two-digit SAM count in 40-41.
  CopyTrimmed(info, 20, network.name);
  CopyTrimmed(info + 20, 13, network.applicationVersion);
  CopyTrimmed(info + 33, 7, network.proprietary);
  // Any nonzero SAM count, such as "01", marks the network as having a SAM.
  network.sam = ParseDecimal(info + 40, 2) != 0;
}

// The applications table: a 2-column "#" cell and a 47-column "STATUS" cell.
const int kApplicationColumns[] = {3, 51};
constexpr int kApplicationColumnCount = 2;
// The size of the rule buffer that BuildRule fills for each border line.
constexpr int kTableWidth = 53;

}  // namespace

int ShowDeviceInfo(Pinpad& pinpad) {
  EchoText(pinpad, "\n", true);
  PrintBanner(pinpad, "Informacoes gerais do Pin-Pad");
  char info[kInfoSize];
  // Filled with spaces first, so that fields the answer leaves short print as blanks rather than
  // as leftover stack bytes.
  FillSpaces(info, sizeof info);
  const int result = pinpad.library.PP_GetInfo("00", info);
  // A failed GIN returns before anything is printed or recorded, and the networks are not listed.
  if (result != PP_OK) return result;
  PrintField(pinpad, "Fabricante", info, 20, true, true);
  PrintField(pinpad, "Modelo", info + 20, 20, true, true);
  PrintField(pinpad, "Versao firmware", info + 40, 20, true, true);
  PrintField(pinpad, "Versao especificacao", info + 60, 4, true, true);
  PrintField(pinpad, "Versao aplicacao", info + 64, 16, true, true);
  PrintField(pinpad, "Numero de serie", info + 80, 20, true, true);
  static const struct {
    IdentityField field;
    int offset, length;
  } kGinFields[] = {
      {&PinpadIdentity::maker, 0, 20},
      {&PinpadIdentity::model, 20, 20},
      {&PinpadIdentity::firmware, 40, 20},
      {&PinpadIdentity::specificationVersion, 60, 4},
      {&PinpadIdentity::applicationVersion, 64, 16},
      {&PinpadIdentity::serialNumber, 80, 20},
  };
  // These offsets and lengths repeat those of the PrintField calls above; the two lists must
  // change together.
  for (const auto& gin : kGinFields)
    KeepIdentity(pinpad, pinpad.identity.*gin.field, info + gin.offset, gin.length);
  // Position 39 is the last character of the model field (20-39), so a model ending in c or C
  // marks contactless; this path never sets ctls to 0.
  if (info[39] == 'c' || info[39] == 'C') SetContactless(pinpad, 1);
  EchoText(pinpad, "\n\n", true);
  ListAcquirerNetworks(pinpad);
  return PP_OK;
}

void ListAcquirerNetworks(Pinpad& pinpad) {
  PrintBanner(pinpad, "Redes Adquirentes");
  // Each index from 01 to 09 is asked separately with the same GIN call, index "00" being the PIN
  // pad itself.
  for (int number = 1; number <= 9; ++number) {
    char index[3];
    IndexText(number, index);
    char info[kInfoSize];
    FillSpaces(info, sizeof info);
    const int result = pinpad.library.PP_GetInfo(index, info);
    // A timeout ends the listing: the remaining indexes are not tried.
    if (result == PP_ERR_TIMEOUT) break;
    if (IsAbsentNetwork(result)) continue;  // the next index may have one
    KeepNetwork(pinpad, index, info);
    PrintField(pinpad, "Rede", info, 20, true, true);
    if (number == 3 && ParseDecimal(info + 40, 2) != 0) EchoText(pinpad, "  Possui SAM ", true);
    PrintField(pinpad, "Versao aplicacao", info + 20, 13, true, true);
    PrintField(pinpad, "Informacoes proprietarias", info + 33, 7, true, true);
  }
}

// The calls must follow this order: start GIX, set its identifier list, execute it, then read each
// identifier's answer.
int ShowDeviceInfoAbecs(Pinpad& pinpad) {
  int result = pinpad.library.PP_AbecsStartCmd("GIX");
  if (result != PP_OK) return ReportError(pinpad, result, "Erro ao iniciar comando GIX\n");
  // The identifiers the report prints, as a list: some PIN pads answer a GIX without one
  // with every identifier, others with "mandatory parameter missing".
  unsigned char identifiers[2 * kGixRowCount];
  for (int i = 0; i < kGixRowCount; ++i) {
    // Each identifier is stored as two bytes, high byte first: 0x800A becomes 0x80, 0x0A.
    identifiers[2 * i] = static_cast<unsigned char>(kGixRows[i].identifier >> 8);
    identifiers[2 * i + 1] = static_cast<unsigned char>(kGixRows[i].identifier & 0xFF);
  }
  result = pinpad.library.PP_AbecsSetParam(kGixIdentifierList, sizeof identifiers, identifiers);
  if (result != PP_OK)
    return ReportError(pinpad, result, "Erro ao setar parametro (Lista) no comando GIX\n");
  result = pinpad.library.PP_AbecsExecNBlk();
  if (result != PP_OK) return ReportError(pinpad, result, "Erro ao executar comando GIX\n");
  EchoText(pinpad, "\n", true);
  PrintBanner(pinpad, "Informacoes gerais do Pin-Pad");
  for (const GixRow& row : kGixRows) {
    char value[kGixValueSize];
    int length = 0;
    result = pinpad.library.PP_AbecsGetResp(row.identifier, kGixValueSize, &length, value);
    if (result != PP_OK) {
      // A missing value ends the report only for rows that carry an error text; optional rows are
      // skipped.
      if (row.missingText) return ReportError(pinpad, result, row.missingText);
      continue;
    }
    // The reported length is clamped to 0..kGixValueSize before the copy, so the memcpy stays
    // within text.
    if (length < 0) length = 0;
    if (length > kGixValueSize) length = kGixValueSize;
    // Zero-initialised and one byte longer than value, so text always ends in NUL and positions
    // past length read as NUL in PrintGixValue.
    char text[kGixValueSize + 1] = {};
    std::memcpy(text, value, static_cast<size_t>(length));
    PrintGixValue(pinpad, row, value, length, text);
    // Rows without a field, such as the capabilities or the kernel versions, are printed but not
    // recorded.
    if (row.field) KeepIdentity(pinpad, pinpad.identity.*row.field, value, length);
  }
  EchoText(pinpad, "\n\n", true);
  ListAcquirerNetworks(pinpad);
  return PP_OK;
}

void TestApplications(Pinpad& pinpad) {
  char rule[kTableWidth];
  // The top border comes first, then the header row, then a junction rule under it. Each data row
  // starts with its own newline, so a newline is needed before the bottom rule.
  BuildRule(kBoxTopLeft, kBoxHorizontal, kBoxTopJunction, kApplicationColumns,
            kApplicationColumnCount, kBoxTopRight, rule, kTableWidth);
  EchoText(pinpad, rule, true);
  EchoText(pinpad, "\n", true);
  PrintCell(pinpad, 2, "#");
  PrintCell(pinpad, kStatusColumn, "STATUS");
  EchoChar(pinpad, kBoxVertical, true);
  EchoText(pinpad, "\n", true);
  BuildRule(kBoxLeftJunction, kBoxHorizontal, kBoxCross, kApplicationColumns,
            kApplicationColumnCount, kBoxRightJunction, rule, kTableWidth);
  EchoText(pinpad, rule, true);
  // Indexes 01 to 25 are queried, and every index gets a row whatever the result.
  for (int number = 1; number <= 25; ++number) {
    char index[3];
    IndexText(number, index);
    char info[kInfoSize];
    FillSpaces(info, sizeof info);
    const int result = pinpad.library.PP_GetInfo(index, info);
    char status[kStatusColumn + 1];
    if (result == PP_OK)
      std::snprintf(status, sizeof status, "Aplicacao Presente - [%.20s]", info);
    else if (IsAbsentNetwork(result))
      std::snprintf(status, sizeof status, "Aplicacao Ausente");
    else
      std::snprintf(status, sizeof status, "Erro - [%.20s]", info);
    EchoText(pinpad, "\n", true);
    PrintCell(pinpad, 2, index);
    PrintCell(pinpad, kStatusColumn, status);
    EchoChar(pinpad, kBoxVertical, true);
  }
  EchoText(pinpad, "\n", true);
  BuildRule(kBoxBottomLeft, kBoxHorizontal, kBoxBottomJunction, kApplicationColumns,
            kApplicationColumnCount, kBoxBottomRight, rule, kTableWidth);
  EchoText(pinpad, rule, true);
  EchoText(pinpad, "\n\n", true);
}

void DeleteTable(Pinpad& pinpad) {
  EchoText(pinpad, "\nDigite o indice da tabela a ser deletada (00 - Geral):", true);
  // The field starts at "00", the choice that deletes every table.
  char index[3] = "00";
  bool confirmed = ReadDigitField(pinpad, "Tabela", index) == FieldEnd::kAccepted;
  if (confirmed) {
    // Tables are not loaded back by hand: a key typed on the way is not taken for a yes.
    DiscardTypeAhead(pinpad);
    if (index[0] == '0' && index[1] == '0')
      EchoText(pinpad, "\nApagar as tabelas de todas as redes? (S/N) ", true);
    else
      EchoFormat(pinpad, true, "\nApagar as tabelas da rede %s? (S/N) ", index);
    int key;
    // Keys other than S, s, N, n and Esc are ignored; Esc counts as no.
    while ((key = ReadKey(pinpad)) != kEsc && key != 'S' && key != 's' && key != 'N' &&
           key != 'n') {
    }
    confirmed = key == 'S' || key == 's';
    EchoChar(pinpad, confirmed ? 'S' : 'N', true);
  }
  if (!confirmed) {
    EchoText(pinpad, "\nNenhuma tabela foi apagada.\n\n", true);
    return;
  }
  // Version 0000000000 erases the tables of that acquirer, or of all for "00".
  char input[13];
  // Two index digits, then ten zeros: index "03" gives the 12-character input "030000000000".
  std::snprintf(input, sizeof input, "%c%c0000000000", index[0], index[1]);
  int result = pinpad.library.PP_TableLoadInit(input);
  // PP_TableLoadEnd runs only after an init result of PP_OK or 20, and the same two results count
  // as success once it ends.
  if (result == PP_OK || result == 20) result = pinpad.library.PP_TableLoadEnd();
  if (result != PP_OK && result != 20) {
    EchoFormat(pinpad, true, "\nErro ao apagar a tabela - [%d]\n\n", result);
    return;
  }
  EchoText(pinpad, "\nTabela deletada com sucesso...\n\n", true);
}

Result TestMenuAbecs(Pinpad& pinpad) {
  // Round n asks the operator to pick option n; the first mismatch fails the whole test.
  for (int expected = 1; expected <= 5; ++expected) {
    int result = pinpad.library.PP_AbecsStartCmd("MNU");
    if (result != PP_OK)
      return ResultOf(ReportError(pinpad, result, "Erro ao iniciar comando MNU\n"));
    char title[32];
    std::snprintf(title, sizeof title, "Escolha \ra Opcao: %2.2d", expected);  // 0Dh: a new line
    // The one-byte value 10, set on the parameter that the error text calls Timeout.
    const unsigned char timeoutS = 0x0A;
    result = pinpad.library.PP_AbecsSetParam(12, 1u, &timeoutS);
    if (result != PP_OK)
      return ResultOf(
          ReportError(pinpad, result, "Erro ao setar parametro (Timeout) no comando MNU\n"));
    result = pinpad.library.PP_AbecsSetParam(27, static_cast<unsigned>(std::strlen(title)), title);
    if (result != PP_OK)
      return ResultOf(
          ReportError(pinpad, result, "Erro ao setar parametro (Titulo) no comando MNU\n"));
    // Five entries of 8 characters each, "Opcao-01" to "Opcao-05", set one after the other on the
    // same parameter.
    for (int option = 1; option <= 5; ++option) {
      char text[9];
      std::snprintf(text, sizeof text, "Opcao-%2.2d", option);
      result = pinpad.library.PP_AbecsSetParam(32, 8u, text);
      if (result != PP_OK)
        return ResultOf(
            ReportError(pinpad, result, "Erro ao setar parametro (Opcoes) no comando MNU\n"));
    }
    result = pinpad.library.PP_AbecsStartExec();
    if (result != PP_OK)
      return ResultOf(ReportError(pinpad, result, "Erro ao executar comado blocante MNU\n"));
    EchoFormat(pinpad, true, "\nESCOLHA A OPCAO: %2.2d NO PINPAD\t", expected);
    char message[kDisplaySize];
    // Polls until the menu has finished. Esc is checked before each poll, and a stop returns
    // CheckEscape's nonzero result.
    do {
      if (const int stopped = CheckEscape(pinpad, ST_CANCELLED)) return ResultOf(stopped);
      result = pinpad.library.PP_AbecsFinishExec(message);
    } while (result == PP_PROCESSING || result == PP_NOTIFY);
    if (result != PP_OK) return ResultOf(result);
    char selection[2];
    int length = 0;
    // The selection is read as at most two characters; "03" parses to 3 and matches round 3.
    result = pinpad.library.PP_AbecsGetResp(0x804D, 2, &length, selection);
    if (result != PP_OK) return ResultOf(result);
    if (length < 0) length = 0;
    if (length > 2) length = 2;
    char shown[3];
    CopyPrintable(selection, length, shown);
    if (ParseDecimal(selection, length) != expected) {
      EchoFormat(pinpad, true, "[SELECIONADA: %2.2s] [PROBLEMA NA SELECAO]\n\n", shown);
      char text[kResultTextSize];
      return Judged(PP_OK, Cause::kFailed, StatusMessage(79, text));  // MENU COM PROBLEMA
    }
    EchoFormat(pinpad, true, "[SELECIONADA: %2.2s] [OK]", shown);
  }
  EchoText(pinpad, "\n\n", true);
  return ResultOf(PP_OK);
}

int CloseWithClx(Pinpad& pinpad) {
  // Seven display lines of 16 characters, each ended by 0Dh.
  char screen[120];
  // Seven lines of 16 characters, each with its carriage return, make 119 characters, which fill
  // screen with its NUL. %6.6s pads or cuts the version to six so that its line stays 16 wide.
  std::snprintf(screen, sizeof screen,
                "                \r                \r                \r  Dravinoscope  \r"
                "     %6.6s     \r                \r                \r",
                kToolVersion);
  int result = pinpad.library.PP_AbecsStartCmd("CLX");
  if (result != PP_OK) return ReportError(pinpad, result, "Erro ao iniciar comando CLX");
  // The screen goes in the same parameter id, 27, that MNU uses for its title.
  result = pinpad.library.PP_AbecsSetParam(27, static_cast<unsigned>(std::strlen(screen)), screen);
  if (result != PP_OK)
    return ReportError(pinpad, result, "Erro ao setar parametros no comando CLX");
  // The non-blocking execute is the last call; nothing here waits for the PIN pad to show the
  // screen.
  result = pinpad.library.PP_AbecsExecNBlk();
  if (result != PP_OK)
    return ReportError(pinpad, result, "Erro ao executar comando nao blocante CLX");
  return PP_OK;
}

}  // namespace dravinoscope
