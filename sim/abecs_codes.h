// SPDX-License-Identifier: MIT
// The ABECS standard's codes as this PIN pad uses them: the statuses of the standard's list
// (with their names, which the trace shows) and the card events that CKE and CEX report.
#pragma once

namespace sim {

// The statuses this PIN pad answers with.
enum Status {
  kStOk = 0,
  kStNoSecureSession = 3,    // an enciphered packet while no secure session is open
  kStSecurePacketError = 9,  // a packet that does not decipher, or a plain one in a secure session
  kStInvalidCall = 10,       // command out of order, or unknown to this PIN pad
  kStInvalidParam = 11,      // malformed or out-of-range fields
  kStTimeout = 12,           // the operator did not act in time
  kStCancel = 13,            // the operator pressed CANCEL
  kStMandatoryMissing = 19,  // a mandatory parameter is missing
  kStTablesDiffer = 20,      // the tables differ from the version given, or there are none
  kStTableError = 21,        // a table record the PIN pad does not store
  kStMagReadError = 41,
  kStKeyMissing = 42,  // no key in that slot
  kStNoCard = 43,
  kStMuteCard = 60,
  kStNoCardApplication = 70,         // no application of the chip card is in the tables
  kStNoContactlessApplication = 84,  // the same for a contactless card
};

struct StatusName {
  int status;
  const char* name;
};

// The standard's list of statuses (version 2.12), with the standard's names.
inline constexpr StatusName kStandardStatuses[] = {
    {0, "OK"},           {3, "NOSEC"},          {4, "F1"},            {5, "F2"},
    {6, "F3"},           {7, "F4"},             {8, "BACKSP"},        {9, "ERRPKTSEC"},
    {10, "INVCALL"},     {11, "INVPARM"},       {12, "TIMEOUT"},      {13, "CANCEL"},
    {19, "MANDAT"},      {20, "TABVERDIF"},     {21, "TABERR"},       {40, "INTERR"},
    {41, "MCDATAERR"},   {42, "ERRKEY"},        {43, "NOCARD"},       {44, "PINBUSY"},
    {45, "RSPOVRFL"},    {46, "ERRCRYPT"},      {51, "NOSAM"},        {60, "DUMBCARD"},
    {61, "ERRCARD"},     {67, "CARDINVALIDAT"}, {68, "CARDPROBLEMS"}, {69, "CARDINVDATA"},
    {70, "CARDAPPNAV"},  {71, "CARDAPPNAUT"},   {76, "ERRFALLBACK"},  {77, "VALUEINV"},
    {78, "ERRMAXAID"},   {79, "CARDBLOCKED"},   {80, "CTLSMULTIPLE"}, {81, "CTLSCOMMERR"},
    {82, "CTLSINVALIDAT"}, {83, "CTLSPROBLEMS"}, {84, "CTLSAPPNAV"},  {85, "CTLSAPPNAUT"},
    {86, "CTLSEXTCVM"},  {87, "CTLSIFCHG"},     {100, "MFERRFATAL"},  {101, "MFNAUTH"},
    {102, "MFERRTYPE"},
};

// The standard's name of a status, or nullptr when the standard's list does not have it.
inline const char* StandardStatusName(int status) {
  for (const StatusName& s : kStandardStatuses)
    if (s.status == status) return s.name;
  return nullptr;
}

// What a card reader reports while CKE or CEX watches it.
enum class CardEvent { kSwipe, kChipAbsent, kChipPresent, kContactlessNone, kContactlessCard };

struct CardEventCodes {
  CardEvent event;
  const char* cke;  // CKE's event field (a swipe's track data follow its code)
  const char* cex;  // CEX's PP_EVENT
};

inline constexpr CardEventCodes kCardEvents[] = {
    {CardEvent::kSwipe, "1", "90"},
    {CardEvent::kChipAbsent, "20", "91"},
    {CardEvent::kChipPresent, "21", "92"},
    {CardEvent::kContactlessNone, "30", "93"},
    {CardEvent::kContactlessCard, "31", "94"},
};

inline const CardEventCodes& CardEventCodesOf(CardEvent event) {
  for (const CardEventCodes& codes : kCardEvents)
    if (codes.event == event) return codes;
  return kCardEvents[0];
}

}  // namespace sim
