// SPDX-License-Identifier: MIT
{ Bravik: a payment PIN pad from Delphi and Free Pascal, through the BRAVIK library.

  Two layers. The low layer (bravik_native.inc, generated from the library's description)
  declares every PP_ and BV_ function exactly as bravik.h does, with stdcall on Windows and
  cdecl elsewhere, and the library's codes, statuses and layouts. The high layer, TPinpad, is
  what a point-of-sale program uses: each TPinpad owns a session of the library of its own
  (any number may be open at once, each with its port, settings file and trace), opens it by
  port text, builds every fixed-width field from ordinary strings, sizes every output, waits
  for the person at the PIN pad with a pause between polls, and raises EBravik for anything
  but success:

    Pinpad := TPinpad.Create;
    try
      Pinpad.OpenSecure('07', KeyPair);
      Pinpad.Display('OLA, MUNDO!');
      Card := Pinpad.ReadCard(CardRequest(1000));
      Pinpad.Close('ATE LOGO');
    finally
      Pinpad.Free;
    end;

  The library is loaded at run time (BravikLoadLibrary; TPinpad.Create loads it on first use)
  unless BRAVIK_STATIC is defined, which links the program against BRAVIK.DLL or
  libbravik.so.1 instead. Delphi 2009 or later, or Free Pascal 3 in Delphi mode. }
unit Bravik;

{ Free Pascal: Delphi mode, or Delphi Unicode mode (string as UnicodeString, as in Delphi)
  when the program is compiled in it. }
{$IFDEF FPC}
  {$IFNDEF UNICODE}
    {$MODE DELPHI}
  {$ENDIF}
  {$H+}
{$ENDIF}

interface

uses
  SysUtils, SyncObjs;

{$I bravik_native.inc}

type
  { Who produced the value an EBravik carries. The library's codes and the PIN pad's statuses
    share one range of numbers, so the value alone does not tell; the binding knows from the
    call:
    - 1000 + n: the PIN pad answered "ERR" with status n (Code holds n, ErrAnswer is True);
    - a value that is none of the library's codes: the PIN pad's status;
    - from a call that does no I/O (building and reading an ABECS 2 command) and from
      PP_Abort: the library's;
    - 10 and 11 from a command sent, or from its poll: the PIN pad's ("command out of
      order", "invalid parameter"). Before each call TPinpad checks the order of the calls
      and every parameter the library would refuse, so the library has no cause to give
      them; 35 likewise (the library gives it only when reading an ABECS 2 answer);
    - 17 is always the library's Busy (EBravikBusy);
    - every other code (14, 15, 16, 30, 31, 33, 34, 36, 37): the library's, for the session,
      the port, the line, a response it could not use or one that did not come, a close from
      another thread. The standard's list of statuses has none of these values; a PIN pad
      that sends one anyway is reported as the library's. }
  TBravikSource = (bsLibrary, bsPinpad);

  { A call that did not succeed. Code is the library's code or the PIN pad's status; Name
    and Meaning come from the library's description (PP_ERR_COMM, "communication failure";
    CANCEL, "the person pressed CANCEL"); FunctionName is the PP_ function that gave it. }
  EBravik = class(Exception)
  private
    FCode: Integer;
    FName: string;
    FMeaning: string;
    FSource: TBravikSource;
    FFunctionName: string;
    FErrAnswer: Boolean;
  public
    { Source follows from the class: EBravikPinpad the PIN pad's, else the library's. }
    constructor CreateCode(ACode: Integer; const AFunctionName: string;
      AErrAnswer: Boolean = False; const ADetail: string = '');
    property Code: Integer read FCode;
    property Name: string read FName;
    property Meaning: string read FMeaning;
    property Source: TBravikSource read FSource;
    property FunctionName: string read FFunctionName;
    property ErrAnswer: Boolean read FErrAnswer;
    { What the function returned: Code, or 1000 + Code for an "ERR" answer. }
    function ReturnValue: Integer;
  end;
  { The library's code: raised by the library, or by this unit for an argument the library
    would refuse or mis-read (then Code is PP_ERR_INVPARM and nothing was sent). }
  EBravikLibrary = class(EBravik);
  { Busy: a call on a TPinpad while another call on it had not ended (from another thread,
    or from a handler that runs inside a call: OnNotify, OnStrayByte). Refused at once,
    nothing was sent; Code is the library's PP_ERR_BUSY. }
  EBravikBusy = class(EBravikLibrary);
  { The PIN pad's status. }
  EBravikPinpad = class(EBravik);
  { A wait ended by Cancel. An EAbort, so an application that does not catch it shows
    nothing. }
  EBravikCancelled = class(EAbort);
  { The library could not be loaded, or lacks a function. }
  EBravikLoadError = class(Exception);

  { The PIN pad's identity (GetInfo) and one acquirer network's data (GetNetwork). Texts
    without their padding. }
  TBravikInfo = record
    Manufacturer: string;
    Model: string;
    FirmwareVersion: string;
    AbecsVersion: string;
    ApplicationVersion: string;
    SerialNumber: string;
  end;
  TBravikNetwork = record
    Name: string;
    ApplicationVersion: string;
    ProprietaryInformation: string;
    SamCount: Integer;
    Sams: string;
  end;

  { A PIN entry: Method '0'..'3' (0 master key/working key DES, 1 the same with triple DES,
    2 DUKPT DES, 3 DUKPT triple DES), the key's slot, the working key enciphered under the
    master key (hexadecimal: 32 digits, or 16 for single DES; empty for DUKPT), the card's
    PAN (up to 19 digits), the PIN's digits allowed and the message on the PIN pad. }
  TBravikPinRequest = record
    Method: Char;
    MasterKeyIndex: Integer;
    WorkingKey: string;
    Pan: string;
    MinDigits: Integer;
    MaxDigits: Integer;
    Message: string;
  end;
  { The enciphered PIN block (16 hexadecimal digits) and, for DUKPT, the key serial number. }
  TBravikPin = record
    PinBlock: string;
    Ksn: string;
  end;

  { Tables for an acquirer (0: all) at a version: records in the ABECS form, each beginning
    with its own length (3 digits, those included). }
  TBravikTables = record
    Acquirer: Integer;
    Version: string;
    Records: array of string;
  end;

  { A card read: amount in cents; Acquirer 0 all, ApplicationType 99 all; DateTime the
    transaction's moment; TableVersion '' reads the version the PIN pad holds
    (GetTimeStamp); Candidates: 4-character entries; Contactless allows the contactless
    reader; Tables, when its Version is set, are loaded if the PIN pad answers that its
    tables are out of date, and the read goes on. CardRequest gives the usual values. }
  TBravikCardRequest = record
    Acquirer: Integer;
    ApplicationType: Integer;
    Amount: Int64;
    DateTime: TDateTime;
    TableVersion: string;
    Candidates: array of string;
    Contactless: Boolean;
    Tables: TBravikTables;
  end;

  { A card the PIN pad read. CardType PP_CARD_MAGNETIC_STRIPE (0), PP_CARD_CHIP (3),
    PP_CARD_CONTACTLESS_MAGNETIC_STRIPE (5, a contactless card read as a magnetic stripe),
    PP_CARD_CONTACTLESS_CHIP (6). Tracks and the PAN at their own lengths; texts without
    their padding; Expiry YYMMDD; Raw the whole answer. ToString is its text for logs: the
    type, the PAN masked and the label; no track, name or expiry. }
  TBravikCard = record
    CardType: Integer;
    LastChipReadStatus: string;
    ApplicationType: Integer;
    Acquirer: Integer;
    RecordIndex: Integer;
    Track1: string;
    Track2: string;
    Track3: string;
    Pan: string;
    PanSequenceNumber: string;
    ApplicationLabel: string;
    ServiceCode: string;
    CardholderName: string;
    Expiry: string;
    ExternalNumber: string;
    Balance: string;
    CountryCode: string;
    AcquirerData: string;
    Raw: string;
    function ToString: string;
  end;

  { What CheckEvent waits for: a key, a swipe, a chip card inserted (or already present)
    or removed (or already absent), a contactless card. }
  TBravikEventSource = (esKeys, esMagnetic, esChip, esChipRemoval, esContactless);
  TBravikEventSources = set of TBravikEventSource;
  { An event: the key (ekKey), the tracks (ekMagnetic), or only its kind. }
  TBravikEvent = record
    Kind: TBravikEventKind;
    Key: TBravikKey;
    Track1: string;
    Track2: string;
    Track3: string;
    Raw: string;
  end;

  { The chip steps' answers, by the library's layouts; hexadecimal parts stay hexadecimal. }
  TBravikGoOnChip = record
    Head: string;
    EmvData: string;
    AcquirerData: string;
    Raw: string;
  end;
  TBravikFinishChip = record
    Decision: string;
    EmvData: string;
    ScriptResults: string;
    AcquirerData: string;
    Raw: string;
  end;

  { An ABECS 2 parameter: a 16-bit identifier and its value's bytes. }
  TBravikParam = record
    Id: Word;
    Value: RawByteString;
  end;
  TBravikParams = array of TBravikParam;
  { An ABECS 2 answer: every record of every block, in order. }
  TBravikResponse = record
    Params: TBravikParams;
    function Count: Integer;
    function Has(Id: Word): Boolean;
    { The first record's value; EBravikLibrary PP_ERR_NOPARAM when there is none. }
    function Value(Id: Word): RawByteString;
  end;

  { An RSA key pair for the secure open: PublicKey in the library's key text (mode, L,
    modulus, E, exponent: see BravikKeyPair) and the private exponent in hexadecimal. }
  TBravikKeyPair = record
    PublicKey: string;
    PrivateExponent: string;
  end;

  { A message the PIN pad sent while it waits, for the host's screen: the display's lines
    without their padding, joined by a line feed (#10). }
  TBravikNotifyEvent = procedure(Sender: TObject; const Message: string) of object;
  { A byte that arrived outside an answer (line noise, a PIN pad's stray bytes). }
  TBravikStrayByteEvent = procedure(Sender: TObject; StrayByte: Byte) of object;

  { The PIN pad: a session of the library of its own, any number at once. One call at a
    time: a call made while another has not ended (from another thread, or from a handler
    that runs inside a call) raises EBravikBusy at once and sends nothing. From another
    thread only Cancel and Close are taken during a call: Cancel ends its wait (it raises
    EBravikCancelled), Close ends it too and closes the session (it raises EBravikLibrary
    PP_ERR_CLOSED). Every method raises EBravik when a call does not succeed. }
  TPinpad = class
  private
    FSession: PBVSession;
    FState: TCriticalSection;  { the claim and the flags below }
    FIo: TCriticalSection;     { held across each library call of a call }
    FBusy: Boolean;
    FOwner: TThreadID;
    FDepth: Integer;
    FPending: Boolean;
    FClosing: Boolean;
    FOpen: Boolean;
    FSecure: Boolean;
    FCancelRequested: Boolean;
    FOnNotify: TBravikNotifyEvent;
    FOnStrayByte: TBravikStrayByteEvent;
    procedure SetOnStrayByte(Value: TBravikStrayByteEvent);
    procedure SetTraceFile(const FileName: string);
    procedure OpenWith(const FunctionName, Port: string; Fast: Boolean);
    procedure Enter(const FunctionName: string);
    procedure Leave;
    function Invoke(Status: Integer): Integer;
    function WaitForCard(const Start: string): TBravikCard;
  public
    { A closed session that reads its settings from SettingsFile (bravik.ini's format:
      [Config], [Debug], [COM_ETH], [Ports]); '' reads the process's usual bravik.ini. Loads
      the library on first use. }
    constructor Create(const SettingsFile: string = '');
    { Closes the session if it is still open, with an empty message, and frees it. }
    destructor Destroy; override;

    { Opens the session on Port: '1'..'99' (or '07') a serial port as the settings name it,
      '00' the TCP address of the settings; or the PIN pad itself: a device path
      ('/dev/ttyACM0', '\\.\COM12') or a TCP address ('192.168.0.20:4000'). Fast: one CAN
      instead of three (PP_OpenFast). }
    procedure Open(const Port: string; Fast: Boolean = False);
    { Opens the session on a serial device the caller opened and set up (a Win32 HANDLE, or
      a POSIX file descriptor); the library never closes it. }
    procedure OpenHandle(Handle: NativeUInt);
    { Opens with a secure session when the PIN pad takes one (every packet then enciphered);
      True when it did, False for a plain session. }
    function OpenSecure(const Port: string; const KeyPair: TBravikKeyPair): Boolean;
    { Shows Message (as Display) and ends the session, whatever CLO answers. Nothing when it
      is not open. From another thread during a call: that call's wait ends, the PIN pad drops
      its command, and the session closes. }
    procedure Close(const Message: string = '');

    function GetInfo: TBravikInfo;
    { Network 1..99; EBravikPinpad when the PIN pad has no such network. }
    function GetNetwork(Index: Integer): TBravikNetwork;
    { Two lines of 16: Text is cut into them at a line break (CR or LF), else it flows over
      both; padded with spaces, cut at the width. Accented letters lose their accents; a
      character the PIN pad cannot show raises EBravikLibrary (PP_ERR_INVPARM). }
    procedure Display(const Text: string); overload;
    procedure Display(const Line1, Line2: string); overload;
    { Display text of any length the PIN pad's layout allows, lines broken at CR or LF. }
    procedure DisplayEx(const Text: string);
    { The table version the PIN pad holds for an acquirer (0: the general version). }
    function GetTimeStamp(Acquirer: Integer = 0): string;
    { Data (16 hexadecimal digits) enciphered under a working key. }
    function EncryptBuffer(Method: Char; MasterKeyIndex: Integer;
      const WorkingKey, Data: string): string;
    { The key serial number (20 characters) of a DUKPT slot; Method '2' or '3'. }
    function GetDukpt(Method: Char; KeyIndex: Integer): string;
    { A working key for PINs (DWK): Mode '1' with 36 characters of data, or '2' with 263,
      which answers 256 characters (returned; '' in mode '1'). }
    function DefineWorkingKey(Mode: Char; const Data: string): string;
    { The PIN pad's parameters (CNG), in hexadecimal. }
    procedure ChangeParameter(const Data: string);
    { A key load (KLD): 56 characters. }
    procedure LoadKey(const Data: string);
    { A command of the caller's own code with its data (no NUL in it); the first field of
      the answer. }
    function SendCommand(const Code, Data: string): string;
    { Loads an acquirer's tables (0: all acquirers) at Version: the records, each beginning
      with its own length, packed into as few commands as they fit. }
    procedure LoadTables(Acquirer: Integer; const Version: string;
      const Records: array of string); overload;
    procedure LoadTables(const Tables: TBravikTables); overload;
    { Erases an acquirer's tables. }
    procedure EraseTables(Acquirer: Integer);

    { The waits for the person at the PIN pad. Each starts its command, polls it with a
      pause, reports the PIN pad's messages through OnNotify, and ends with the result,
      or with EBravikCancelled after Cancel. }
    function ReadKey: TBravikKey;
    function GetPin(const Request: TBravikPinRequest): TBravikPin;
    function CheckEvent(Sources: TBravikEventSources): TBravikEvent;
    function ReadCard(const Request: TBravikCardRequest): TBravikCard;
    { After ReadCard raised status 20 (PP_STATUS_TABVERDIF) and the tables were loaded:
      the same read again. }
    function ResumeReadCard: TBravikCard;
    { Shows Message until the card is out. }
    procedure RemoveCard(const Message: string);
    { The chip steps. Hexadecimal parts are given and returned in hexadecimal. }
    function GoOnChip(const Head, AcquirerData, Tags, OptionalTags: string): TBravikGoOnChip;
    function FinishChip(const Lead, IssuerData, AcquirerData, Tags: string): TBravikFinishChip;
    { A direct exchange with the chip card, its answer in hexadecimal: Operation '0' powers
      the card off, '1' on (the answer is its ATR), '2' sends Apdu (hexadecimal); '3' takes
      41 characters of data as they are. }
    function ChipDirect(Lead, Operation: Char; const Apdu: string): string;
    { The GEN command: two lead characters and data; the answer's data. }
    function GenericCommand(const Lead, Data: string): string;

    { An ABECS 2 command with its parameters; its answer. WaitForPerson polls the command
      as the waits above do, else the call blocks until the answer; without it, the
      commands known to wait for the person (CEX, GCD, GCX, GOX, GTK, MNU) are polled. }
    function Execute(const Code: string;
      const Params: array of TBravikParam): TBravikResponse; overload;
    function Execute(const Code: string; const Params: array of TBravikParam;
      WaitForPerson: Boolean): TBravikResponse; overload;

    { From any thread, also from a signal handler (it only sets a flag): the call in progress
      ends its wait as soon as it can: a call whose wait has not begun (while it reads the
      table version) ends before its command is sent. The polling thread sends the abort
      (PP_Abort) itself and raises EBravikCancelled. A Cancel while no call is in progress is
      forgotten. }
    procedure Cancel;

    property IsOpen: Boolean read FOpen;
    property IsSecure: Boolean read FSecure;
    { The session's trace file, in place of the settings' [Debug] LogFile, from the next
      command on; '' writes none. It holds card data in the clear: for the bench only. }
    property TraceFile: string write SetTraceFile;
    { Runs on the thread that waits, between two polls. }
    property OnNotify: TBravikNotifyEvent read FOnNotify write FOnNotify;
    { Runs on the thread of the call that receives, inside it (BV_SetDebugFunc): a call of
      the TPinpad from it raises EBravikBusy. }
    property OnStrayByte: TBravikStrayByteEvent read FOnStrayByte write SetOnStrayByte;
  end;

{ Loads the library once: FileName, else the file the environment variable BRAVIK_LIBRARY
  names, else BravikLibraryName where the system looks. Nothing when it is already loaded or
  linked (BRAVIK_STATIC). EBravikLoadError on failure. Call it, or create the first
  TPinpad, before other threads use the unit. }
procedure BravikLoadLibrary(const FileName: string = '');
{ The loaded library's version ("1.1.0"), or '' for a library that does not say. }
function BravikLibraryVersion: string;

{ Text as a field of Width characters the PIN pad shows: accents dropped, padded with
  spaces, cut at Width. EBravikLibrary (PP_ERR_INVPARM) for a character it cannot show. }
function BravikDisplayField(const Text: string; Width: Integer): RawByteString;
{ The whole display, as Display sends it: two lines of 16, a line break (CR, LF or CR LF)
  starts the second, else the text flows over both. }
function BravikScreen(const Text: string): RawByteString;
{ The PIN pad's message (32 characters) as OnNotify gives it: the display's lines without
  their padding, joined by #10. }
function BravikMessageText(const Raw: RawByteString): string;
{ A port as the open takes it: a port number as two digits, a device path or a TCP address
  as it is; EBravikLibrary (PP_ERR_INVPARM) for anything else. }
function BravikPortText(const Port: string): RawByteString;
{ A working key as its 32 digits: 32 hexadecimal digits, or 16 (single DES) followed by 16
  zeros; EBravikLibrary (PP_ERR_INVPARM) for anything else. }
function BravikWorkingKey(const Key: string): RawByteString;
{ Whether Execute polls the ABECS 2 command Code as a wait (its case does not matter). }
function BravikWaitsForPerson(const Code: string): Boolean;
{ A PAN as a card's text shows it: its first 6 and last 4 digits, the others masked (one of
  10 digits or fewer shows only its last 4). }
function BravikMaskedPan(const Pan: string): string;
{ The exception for a function's result (not PP_OK); Sent tells that the call sent a command
  or polled one (see TBravikSource). }
function BravikErrorFor(Value: Integer; const FunctionName: string; Sent: Boolean): EBravik;
{ The parameter (Id, Value) for Execute: Value's bytes as they are. }
function BravikParam(Id: Word; const Value: RawByteString): TBravikParam;
{ A parameter that the PIN pad shows: Text as a display text (accents dropped, a line
  break CR or LF as the PIN pad's). }
function BravikTextParam(Id: Word; const Text: string): TBravikParam;
{ A PIN entry for a card's PAN under a working key enciphered under the master key of a
  slot, with the usual values: triple DES (method '1'), 4 to 12 digits, "DIGITE A SENHA". }
function PinRequest(const Pan: string; MasterKeyIndex: Integer;
  const WorkingKey: string): TBravikPinRequest;
{ A card read of Amount cents with the usual values: all acquirers and applications, now,
  the tables the PIN pad holds, the contactless reader allowed. }
function CardRequest(Amount: Int64): TBravikCardRequest;
{ A key pair from its hexadecimal numbers: the modulus, the public exponent and the
  private exponent. }
function BravikKeyPair(const Modulus, PublicExponent, PrivateExponent: string): TBravikKeyPair;
{ A new RSA key pair for the secure open: a 2048-bit modulus, the public exponent 65537, from
  the system's randomness (/dev/urandom; RtlGenRandom on Windows). A second or two; a real
  host makes one and keeps it. EBravikLoadError when the system gives no randomness. }
function BravikGenerateKeyPair: TBravikKeyPair;
{ An ABECS 2 event code (CEX's answer, two digits) as an event. }
function BravikCexEvent(const Code: RawByteString): TBravikEvent;

implementation

{ The run-time loader: Free Pascal's dynlibs; Delphi's Windows unit, or SysUtils elsewhere. }
{$IFNDEF BRAVIK_STATIC}
  {$IFDEF FPC}
uses
  dynlibs;
  {$ELSE}
    {$IFDEF MSWINDOWS}
uses
  Windows;
    {$ENDIF}
  {$ENDIF}
{$ENDIF}

type
  TBravikValues = array of RawByteString;
  { How a call's result is read: see TBravikSource. }
  TCallKind = (ckExchange, ckLocal);

  { The polls that WaitFor runs. }
  TPoll = (PollKey, PollPin, PollEvent, PollRemoveCard, PollCard, PollGoOnChip, PollGeneric,
    PollChipDirect, PollAbecs);

const
  PollNames: array[TPoll] of string = ('PP_GetKey', 'PP_GetPIN', 'PP_CheckEvent',
    'PP_RemoveCard', 'PP_GetCard', 'PP_GoOnChip', 'PP_GenericCmd', 'PP_ChipDirect',
    'PP_AbecsFinishExec');

  HexDigits = ['0'..'9', 'A'..'F', 'a'..'f'];

  { The keys the library takes for the secure open: a modulus of 2048 bits or more, an
    exponent of 1 to 3 bytes. }
  SecureModulusMinBytes = 256;
  SecureExponentMaxBytes = '3';
  { Operation '3' of PP_StartChipDirect sends a fixed field: 5 characters of head (its count
    is always 004) and 41 of data. }
  ChipDirectFixedOperation = '3';
  ChipDirectFixedCount = 4;
  ChipDirectFixedData = 41;

{ ---- Errors ---------------------------------------------------------------------------- }

function FindCode(const Table: array of TBravikCodeInfo; Value: Integer;
  out Info: TBravikCodeInfo): Boolean;
var
  I: Integer;
begin
  for I := Low(Table) to High(Table) do
    if Table[I].Value = Value then
    begin
      Info := Table[I];
      Exit(True);
    end;
  Result := False;
end;

constructor EBravik.CreateCode(ACode: Integer; const AFunctionName: string;
  AErrAnswer: Boolean; const ADetail: string);
var
  Info: TBravikCodeInfo;
  Found: Boolean;
  Text: string;
begin
  FCode := ACode;
  if Self is EBravikPinpad then
    FSource := bsPinpad
  else
    FSource := bsLibrary;
  FFunctionName := AFunctionName;
  FErrAnswer := AErrAnswer;
  if FSource = bsLibrary then
    Found := FindCode(BravikCodes, ACode, Info)
  else
    Found := FindCode(BravikStatuses, ACode, Info);
  if Found then
  begin
    FName := Info.Name;
    FMeaning := Info.Meaning;
  end
  else
  begin
    FName := Format('STATUS_%.3d', [ACode]);
    FMeaning := 'a status this binding does not know';
  end;
  if FSource = bsLibrary then
    Text := Format('%s: %s (%d): %s', [AFunctionName, FName, ACode, FMeaning])
  else if AErrAnswer then
    Text := Format('%s: the PIN pad answered ERR, status %s (%d): %s',
      [AFunctionName, FName, ACode, FMeaning])
  else
    Text := Format('%s: the PIN pad answered status %s (%d): %s',
      [AFunctionName, FName, ACode, FMeaning]);
  if ADetail <> '' then
    Text := Text + ': ' + ADetail;
  inherited Create(Text);
end;

function EBravik.ReturnValue: Integer;
begin
  Result := FCode;
  if FErrAnswer then
    Inc(Result, PP_ERR_PINPAD_BASE);
end;

function IsLibraryCode(Value: Integer): Boolean;
var
  Info: TBravikCodeInfo;
begin
  Result := FindCode(BravikCodes, Value, Info);
end;

function BravikErrorFor(Value: Integer; const FunctionName: string; Sent: Boolean): EBravik;
var
  Library_: Boolean;
begin
  if Value >= PP_ERR_PINPAD_BASE then
    Exit(EBravikPinpad.CreateCode(Value - PP_ERR_PINPAD_BASE, FunctionName, True));
  if Value = PP_ERR_BUSY then
    Exit(EBravikBusy.CreateCode(Value, FunctionName));
  if not Sent then
    Library_ := True
  else
    Library_ := IsLibraryCode(Value) and (Value <> PP_ERR_INVCALL) and
      (Value <> PP_ERR_INVPARM) and (Value <> PP_ERR_NOPARAM);
  if Library_ and IsLibraryCode(Value) then
    Result := EBravikLibrary.CreateCode(Value, FunctionName)
  else
    Result := EBravikPinpad.CreateCode(Value, FunctionName);
end;

{ Raises the exception for a call's result; nothing for PP_OK. }
procedure Check(Value: Integer; const FunctionName: string; Kind: TCallKind);
begin
  if Value <> PP_OK then
    raise BravikErrorFor(Value, FunctionName, Kind = ckExchange);
end;

procedure Refuse(const FunctionName, Detail: string);
begin
  raise EBravikLibrary.CreateCode(PP_ERR_INVPARM, FunctionName, False, Detail);
end;

procedure BadResponse(const FunctionName, Detail: string);
begin
  raise EBravikLibrary.CreateCode(PP_ERR_RESPONSE, FunctionName, False, Detail);
end;

{ ---- Texts ----------------------------------------------------------------------------- }

{ The PIN pad's bytes as a string, one character per byte. }
function FromPinpad(const Bytes: RawByteString): string;
{$IFDEF UNICODE}
var
  I: Integer;
begin
  SetLength(Result, Length(Bytes));
  for I := 1 to Length(Bytes) do
    Result[I] := Char(Ord(Bytes[I]));
end;
{$ELSE}
begin
  Result := Bytes;
end;
{$ENDIF}

function TrimmedFromPinpad(const Bytes: RawByteString): string;
begin
  Result := TrimRight(FromPinpad(Bytes));
end;

{$IFNDEF UNICODE}
{ UTF-8 as code points; a malformed sequence gives U+FFFD, which no field takes. }
function Utf8CodePoints(const Text: RawByteString): UnicodeString;
const
  { The smallest code point of a sequence of 1, 2, 3 and 4 bytes: anything less is a longer
    form of a shorter character. }
  Least: array[0..3] of Cardinal = (0, $80, $800, $10000);
var
  I, Count, Follow, Bytes: Integer;
  Lead, Point: Cardinal;
begin
  SetLength(Result, Length(Text));
  Count := 0;
  I := 1;
  while I <= Length(Text) do
  begin
    Lead := Ord(Text[I]);
    Inc(I);
    if Lead < $80 then
      Follow := 0
    else if Lead and $E0 = $C0 then
      Follow := 1
    else if Lead and $F0 = $E0 then
      Follow := 2
    else if Lead and $F8 = $F0 then
      Follow := 3
    else
      Follow := -1;
    Bytes := Follow;
    case Follow of
      0: Point := Lead;
      1: Point := Lead and $1F;
      2: Point := Lead and $0F;
      3: Point := Lead and $07;
    else
      Point := $FFFD;
    end;
    while Follow > 0 do
    begin
      if (I > Length(Text)) or (Ord(Text[I]) and $C0 <> $80) then
      begin
        Point := $FFFD;
        Break;
      end;
      Point := Point shl 6 or (Ord(Text[I]) and $3F);
      Inc(I);
      Dec(Follow);
    end;
    if (Point > $FFFF) or ((Bytes > 0) and (Point < Least[Bytes])) then
      Point := $FFFD;
    Inc(Count);
    Result[Count] := WideChar(Point);
  end;
  SetLength(Result, Count);
end;
{$ENDIF}

{ The caller's text as UTF-16: a Unicode string as it is; an AnsiString from its code page,
  UTF-8 where it has none (the usual case on Linux). }
function CodePoints(const Text: string): UnicodeString;
{$IFDEF UNICODE}
begin
  Result := Text;
end;
{$ELSE}
var
  CodePage: Cardinal;
begin
  CodePage := StringCodePage(Text);
  if CodePage = CP_ACP then
    CodePage := DefaultSystemCodePage;
  if (CodePage = CP_UTF8) or (CodePage = CP_ACP) then
    Result := Utf8CodePoints(Text)
  else
    Result := UnicodeString(Text);
end;
{$ENDIF}

{ The plain character of a code point of the folding table, or #0. }
function Folded(Point: Cardinal): AnsiChar;
var
  I: Integer;
begin
  for I := Low(BravikFoldedFrom) to High(BravikFoldedFrom) do
    if BravikFoldedFrom[I] = Point then
      Exit(BravikFoldedTo[I + 1]);
  Result := #0;
end;

function IsDroppedMark(Point: Cardinal): Boolean;
var
  I: Integer;
begin
  for I := Low(BravikDroppedMarks) to High(BravikDroppedMarks) do
    if (Point >= BravikDroppedMarks[I, 0]) and (Point <= BravikDroppedMarks[I, 1]) then
      Exit(True);
  Result := False;
end;

{ Text in the characters the PIN pad shows, by the folding table every binding shares
  ("Nº 1ª" is "No 1a"); LineBreaks keeps CR (a CR LF or a lone LF becomes one CR). }
function DisplayText(const Text: string; LineBreaks: Boolean;
  const FunctionName: string): RawByteString;
var
  Points: UnicodeString;
  I, Count: Integer;
  Point: Cardinal;
  Plain: AnsiChar;
begin
  Points := CodePoints(Text);
  SetLength(Result, Length(Points));
  Count := 0;
  I := 1;
  while I <= Length(Points) do
  begin
    Point := Ord(Points[I]);
    Inc(I);
    if IsDroppedMark(Point) then
      Continue;
    if (Point >= BravikDisplayFirstChar) and (Point <= BravikDisplayLastChar) then
      Plain := AnsiChar(Point)
    else if Folded(Point) <> #0 then
      Plain := Folded(Point)
    else if LineBreaks and ((Point = 13) or (Point = 10)) then
    begin
      Plain := AnsiChar(BravikDisplayLineBreak);
      if (Point = 13) and (I <= Length(Points)) and (Ord(Points[I]) = 10) then
        Inc(I);
    end
    else
      Refuse(FunctionName, Format('the text holds U+%.4X, which the PIN pad cannot show',
        [Point]));
    Inc(Count);
    Result[Count] := Plain;
  end;
  SetLength(Result, Count);
end;

function Padded(const Bytes: RawByteString; Width: Integer): RawByteString;
begin
  Result := Copy(Bytes, 1, Width);
  while Length(Result) < Width do
    Result := Result + ' ';
end;

function BravikDisplayField(const Text: string; Width: Integer): RawByteString;
begin
  Result := Padded(DisplayText(Text, False, 'BravikDisplayField'), Width);
end;

function BravikMessageText(const Raw: RawByteString): string;
var
  Start: Integer;
begin
  Result := '';
  Start := 1;
  while Start <= Length(Raw) do
  begin
    if Start > 1 then
      Result := Result + #10;
    Result := Result + TrimRight(FromPinpad(Copy(Raw, Start, BravikDisplayColumns)));
    Inc(Start, BravikDisplayColumns);
  end;
end;

{ A display message of two lines: each line ends at a line break (CR or LF), padded. }
function MessageField(const Text: string; const FunctionName: string): RawByteString;
var
  Lines, Line: RawByteString;
  I, Count: Integer;
begin
  Lines := DisplayText(Text, True, FunctionName);
  Result := '';
  Line := '';
  Count := 1;
  for I := 1 to Length(Lines) do
    if Lines[I] <> AnsiChar(BravikDisplayLineBreak) then
      Line := Line + Lines[I]
    else if Count = BravikDisplayLines then
      Refuse(FunctionName, Format('the display has %d lines', [BravikDisplayLines]))
    else
    begin
      Result := Result + Padded(Line, BravikDisplayColumns);
      Line := '';
      Inc(Count);
    end;
  { A text without a line break flows from one line into the next. }
  Result := Padded(Result + Line, BravikDisplayLines * BravikDisplayColumns);
end;

function BravikScreen(const Text: string): RawByteString;
begin
  Result := MessageField(Text, 'BravikScreen');
end;

{ A text that is not shown (keys, versions, codes): ASCII only, sent as it is. }
function AsciiText(const Text: string; const FunctionName: string): RawByteString;
var
  I: Integer;
begin
  SetLength(Result, Length(Text));
  for I := 1 to Length(Text) do
  begin
    if Ord(Text[I]) > 127 then
      Refuse(FunctionName, Format('"%s" is not ASCII', [Text]));
    Result[I] := AnsiChar(Ord(Text[I]));
  end;
end;

function IsHex(const Text: string): Boolean;
var
  I: Integer;
begin
  for I := 1 to Length(Text) do
    if not CharInSet(Text[I], HexDigits) then
      Exit(False);
  Result := True;
end;

function HexText(const Text: string; const What, FunctionName: string): RawByteString;
begin
  if not IsHex(Text) then
    Refuse(FunctionName, Format('%s "%s" is not hexadecimal', [What, Text]));
  Result := AsciiText(Text, FunctionName);
end;

{ Value in Width decimal digits, zeros in front. }
function Digits(Value: Int64; Width: Integer; const What, FunctionName: string): RawByteString;
begin
  Result := RawByteString(IntToStr(Value));
  if (Value < 0) or (Length(Result) > Width) then
    Refuse(FunctionName, Format('%s %d does not fit in %d digits', [What, Value, Width]));
  while Length(Result) < Width do
    Result := '0' + Result;
end;

function AllDigits(const Text: RawByteString; Count: Integer): Boolean;
var
  I: Integer;
begin
  Result := Length(Text) = Count;
  for I := 1 to Length(Text) do
    Result := Result and (Text[I] in ['0'..'9']);
end;

function DigitsValue(const Text: RawByteString; const What, FunctionName: string): Integer;
var
  I: Integer;
begin
  Result := 0;
  if Text = '' then
    BadResponse(FunctionName, Format('no %s', [What]));
  for I := 1 to Length(Text) do
  begin
    if not (Text[I] in ['0'..'9']) then
      BadResponse(FunctionName, Format('%s "%s" is not a number', [What, FromPinpad(Text)]));
    Result := Result * 10 + Ord(Text[I]) - Ord('0');
  end;
end;

{ ---- Layouts --------------------------------------------------------------------------- }

{ The bytes of a group of a repeat, when all its parts are fixed; else 0. }
function GroupSize(const Layout: array of TBravikPart; RepeatPart: Integer): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := RepeatPart + 1 to RepeatPart + Layout[RepeatPart].Size do
    if Layout[I].Kind = bpFixed then
      Inc(Result, Layout[I].Size)
    else
      Exit(0);
end;

{ The count that count part Index stands for, from the value of the part it counts; -1
  when that value does not tell (a repeat of groups of varying size). }
function CountFor(const Layout: array of TBravikPart; const Values: array of RawByteString;
  Index: Integer; const FunctionName: string): Integer;
var
  J, Unit_: Integer;
begin
  for J := Index + 1 to High(Layout) do
    if Layout[J].Count = Index then
    begin
      if Layout[J].Kind = bpCounted then
        Unit_ := Layout[J].Size
      else
        Unit_ := GroupSize(Layout, J);
      if Unit_ = 0 then
        Exit(-1);
      if Length(Values[J]) mod Unit_ <> 0 then
        Refuse(FunctionName, Format('%s must hold whole units of %d characters',
          [Layout[J].Name, Unit_]));
      Result := Length(Values[J]) div Unit_;
      if Layout[Index].Inclusive then
        Inc(Result, Layout[Index].Size);
      Exit;
    end;
  Result := -1;
end;

{ A text in its layout from one value per part: fixed parts must have their width; each
  count is worked out from the part it counts (a repeat of groups of varying size takes the
  caller's count); the parts of a repeat's groups are in the repeat's value. }
function BuildLayout(const Layout: array of TBravikPart; const Values: array of RawByteString;
  const FunctionName: string): RawByteString;
var
  I, Count: Integer;
  Value: RawByteString;
begin
  Result := '';
  I := 0;
  while I <= High(Layout) do
  begin
    Value := Values[I];
    case Layout[I].Kind of
      bpFixed:
        if Length(Value) <> Layout[I].Size then
          Refuse(FunctionName, Format('%s must be %d characters, not %d',
            [Layout[I].Name, Layout[I].Size, Length(Value)]));
      bpCount:
        begin
          Count := CountFor(Layout, Values, I, FunctionName);
          if Count >= 0 then
            Value := Digits(Count, Layout[I].Size, Layout[I].Name, FunctionName)
          else if not AllDigits(Value, Layout[I].Size) then
            Refuse(FunctionName, Format('%s must be %d digits', [Layout[I].Name,
              Layout[I].Size]));
        end;
    end;
    Result := Result + Value;
    if Layout[I].Kind = bpRepeat then
      Inc(I, Layout[I].Size);
    Inc(I);
  end;
end;

{ A text read by its layout: one value per part, counts as their digits; False when the
  text ends early or a count is not digits. Repeats do not occur in outputs. }
function TryReadLayout(const Layout: array of TBravikPart; const Raw: RawByteString;
  out Values: TBravikValues): Boolean;
var
  I, Position, Size: Integer;
  Count: RawByteString;
begin
  Values := nil;
  SetLength(Values, Length(Layout));
  Position := 1;
  for I := 0 to High(Layout) do
  begin
    Size := Length(Raw) - Position + 1;
    case Layout[I].Kind of
      bpFixed, bpCount: Size := Layout[I].Size;
      bpCounted:
        if Layout[I].Count >= 0 then
        begin
          Count := Values[Layout[I].Count];
          if not AllDigits(Count, Length(Count)) then
            Exit(False);
          Size := Layout[I].Size * StrToInt(string(Count));
        end;
    end;
    if Position + Size - 1 > Length(Raw) then
      Exit(False);
    Values[I] := Copy(Raw, Position, Size);
    Inc(Position, Size);
  end;
  Result := True;
end;

{ An output read by its layout; one that does not fit it is a bad response. }
function ReadLayout(const Layout: array of TBravikPart; const Raw: RawByteString;
  const FunctionName: string): TBravikValues;
begin
  if not TryReadLayout(Layout, Raw, Result) then
    BadResponse(FunctionName, Format('the answer does not fit its layout: "%s"',
      [TrimRight(FromPinpad(Copy(Raw, 1, 40)))]));
end;

{ Input, refused when it is longer than Max, the most the library reads. }
function Within(const Input: RawByteString; Max: Integer;
  const FunctionName: string): RawByteString;
begin
  if Length(Input) > Max then
    Refuse(FunctionName, Format('%d characters, more than %d', [Length(Input), Max]));
  Result := Input;
end;

{ The bytes the parts read. }
function Measure(const Values: TBravikValues): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to High(Values) do
    Inc(Result, Length(Values[I]));
end;

{ The output of a call, read by its layout; the answer as many bytes as the layout took. }
function Answered(const Layout: array of TBravikPart; const Output: array of AnsiChar;
  const FunctionName: string; out Values: TBravikValues): RawByteString;
begin
  SetString(Result, PAnsiChar(@Output[0]), Length(Output));
  Values := ReadLayout(Layout, Result, FunctionName);
  SetLength(Result, Measure(Values));
end;

{ The first Length characters of Value, Length being the digits of LengthText. }
function Measured(const Value, LengthText: RawByteString;
  const What, FunctionName: string): string;
var
  Size: Integer;
begin
  Size := DigitsValue(LengthText, What + ' length', FunctionName);
  if Size > Length(Value) then
    BadResponse(FunctionName, Format('%s of %d characters in a field of %d',
      [What, Size, Length(Value)]));
  Result := FromPinpad(Copy(Value, 1, Size));
end;

{ ---- The library ----------------------------------------------------------------------- }

{$IFNDEF BRAVIK_STATIC}
{ The run-time loader of each compiler and system; a handle of 0 is no library. }
type
  TLibraryHandle = {$IFDEF FPC}TLibHandle{$ELSE}HMODULE{$ENDIF};

var
  LibraryHandle: TLibraryHandle = 0;

function OpenLibrary(const FileName: string; out Reason: string): TLibraryHandle;
begin
{$IFDEF FPC}
  Result := LoadLibrary(AnsiString(FileName));
  Reason := GetLoadErrorStr;
{$ELSE}
  Result := LoadLibrary(PChar(FileName));
  Reason := SysErrorMessage(GetLastError);
{$ENDIF}
end;

function LibrarySymbol(const Name: string): Pointer;
begin
{$IFDEF FPC}
  Result := GetProcedureAddress(LibraryHandle, AnsiString(Name));
{$ELSE}
  {$IFDEF MSWINDOWS}
  Result := GetProcAddress(LibraryHandle, PAnsiChar(AnsiString(Name)));
  {$ELSE}
  Result := GetProcAddress(LibraryHandle, PChar(Name));
  {$ENDIF}
{$ENDIF}
end;

procedure CloseLibrary;
begin
{$IFDEF FPC}
  UnloadLibrary(LibraryHandle);
{$ELSE}
  FreeLibrary(LibraryHandle);
{$ENDIF}
  LibraryHandle := 0;
end;

procedure BindFunctions(const FileName: string);

  procedure Bind(Target: PPointer; const Name: string; Required: Boolean);
  begin
    Target^ := LibrarySymbol(Name);
    if Required and (Target^ = nil) then
      raise EBravikLoadError.CreateFmt('%s has no function %s', [FileName, Name]);
  end;

begin
  {$I bravik_native_load.inc}
end;
{$ENDIF}

procedure BravikLoadLibrary(const FileName: string);
{$IFDEF BRAVIK_STATIC}
begin
end;
{$ELSE}
var
  Name, Reason: string;
begin
  if LibraryHandle <> 0 then
    Exit;
  Name := FileName;
  if Name = '' then
    Name := GetEnvironmentVariable('BRAVIK_LIBRARY');
  if Name = '' then
    Name := BravikLibraryName;
  LibraryHandle := OpenLibrary(Name, Reason);
  if LibraryHandle = 0 then
    raise EBravikLoadError.CreateFmt('cannot load %s: %s', [Name, Reason]);
  try
    BindFunctions(Name);
  except
    CloseLibrary;
    raise;
  end;
end;
{$ENDIF}

function BravikLibraryVersion: string;
begin
  BravikLoadLibrary;
{$IFNDEF BRAVIK_STATIC}
  if not Assigned(BV_GetVersion) then
    Exit('');
{$ENDIF}
  Result := string(AnsiString(BV_GetVersion()));
end;

{ ---- Small constructors ---------------------------------------------------------------- }

function BravikParam(Id: Word; const Value: RawByteString): TBravikParam;
begin
  Result.Id := Id;
  Result.Value := Value;
end;

function BravikTextParam(Id: Word; const Text: string): TBravikParam;
begin
  Result.Id := Id;
  Result.Value := DisplayText(Text, True, 'BravikTextParam');
end;

function PinRequest(const Pan: string; MasterKeyIndex: Integer;
  const WorkingKey: string): TBravikPinRequest;
begin
  Result.Method := '1';
  Result.MasterKeyIndex := MasterKeyIndex;
  Result.WorkingKey := WorkingKey;
  Result.Pan := Pan;
  Result.MinDigits := 4;
  Result.MaxDigits := 12;
  Result.Message := 'DIGITE A SENHA';
end;

function CardRequest(Amount: Int64): TBravikCardRequest;
begin
  Result.Acquirer := 0;
  Result.ApplicationType := 99;
  Result.Amount := Amount;
  Result.DateTime := Now;
  Result.TableVersion := '';
  Result.Candidates := nil;
  Result.Contactless := True;
  Result.Tables.Acquirer := 0;
  Result.Tables.Version := '';
  Result.Tables.Records := nil;
end;

function BravikKeyPair(const Modulus, PublicExponent, PrivateExponent: string): TBravikKeyPair;
var
  Values: array of RawByteString;
begin
  SetLength(Values, Length(LayoutOpenSecKey));
  Values[OpenSecKeyMode] := '0';
  Values[OpenSecKeyModulus] := HexText(Modulus, 'the modulus', 'BravikKeyPair');
  Values[OpenSecKeyExponent] := HexText(PublicExponent, 'the public exponent', 'BravikKeyPair');
  Result.PublicKey := string(BuildLayout(LayoutOpenSecKey, Values, 'BravikKeyPair'));
  Result.PrivateExponent := PrivateExponent;
end;

{ ---- RSA key pairs --------------------------------------------------------------------- }

type
  { A natural number as 32-bit limbs, the least significant first. }
  TLimbs = array of Cardinal;

const
  { The secure open's modulus: 2048 bits, two primes of 1024. }
  PrimeLimbs = 32;
  PublicExponent65537 = 65537;
  { Miller-Rabin rounds with the first primes as bases: for random candidates of 1024 bits the
    chance of a composite passing is far below any other failure. }
  WitnessBases: array[0..11] of Cardinal = (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37);

{$IFDEF MSWINDOWS}
function RtlGenRandom(Buffer: Pointer; Length: Cardinal): ByteBool; stdcall;
  external 'advapi32.dll' name 'SystemFunction036';
{$ENDIF}

procedure FillRandom(var Limbs: TLimbs);
{$IFDEF MSWINDOWS}
begin
  if not RtlGenRandom(@Limbs[0], Length(Limbs) * SizeOf(Cardinal)) then
    raise EBravikLoadError.Create('the system gives no random numbers');
end;
{$ELSE}
var
  Source: File;
  Read: Integer;
begin
  AssignFile(Source, '/dev/urandom');
  {$I-}
  Reset(Source, 1);
  {$I+}
  if IOResult <> 0 then
    raise EBravikLoadError.Create('cannot read /dev/urandom');
  try
    BlockRead(Source, Limbs[0], Length(Limbs) * SizeOf(Cardinal), Read);
  finally
    CloseFile(Source);
  end;
  if Read <> Length(Limbs) * SizeOf(Cardinal) then
    raise EBravikLoadError.Create('/dev/urandom gave too few bytes');
end;
{$ENDIF}

function ModSmall(const A: TLimbs; M: Cardinal): Cardinal;
var
  I: Integer;
  Rest: UInt64;
begin
  Rest := 0;
  for I := High(A) downto 0 do
    Rest := ((Rest shl 32) or A[I]) mod M;
  Result := Cardinal(Rest);
end;

function SameLimbs(const A, B: TLimbs): Boolean;
var
  I: Integer;
begin
  for I := 0 to High(A) do
    if A[I] <> B[I] then
      Exit(False);
  Result := True;
end;

{ A >= B, for numbers of the same number of limbs. }
function NotBelow(const A, B: TLimbs): Boolean;
var
  I: Integer;
begin
  for I := High(A) downto 0 do
    if A[I] <> B[I] then
      Exit(A[I] > B[I]);
  Result := True;
end;

{ A := A - B, B no larger than A. }
procedure SubtractFrom(var A: TLimbs; const B: TLimbs);
var
  I: Integer;
  Borrow, Difference: Int64;
begin
  Borrow := 0;
  for I := 0 to High(A) do
  begin
    Difference := Int64(A[I]) - Int64(B[I]) - Borrow;
    Borrow := Ord(Difference < 0);
    A[I] := Cardinal(Difference and $FFFFFFFF);
  end;
end;

{ The Montgomery product A * B / 2^(32 k) mod N (CIOS), for A, B below N; N odd, N0 is
  -1/N mod 2^32. }
function MontgomeryProduct(const A, B, N: TLimbs; N0: Cardinal): TLimbs;
var
  T: array of UInt64;
  I, J, K: Integer;
  Carry, Sum: UInt64;
  M: Cardinal;
begin
  K := Length(N);
  Result := nil;
  SetLength(T, K + 2);
  for I := 0 to K - 1 do
  begin
    Carry := 0;
    for J := 0 to K - 1 do
    begin
      Sum := T[J] + UInt64(A[J]) * B[I] + Carry;
      T[J] := Sum and $FFFFFFFF;
      Carry := Sum shr 32;
    end;
    Sum := T[K] + Carry;
    T[K] := Sum and $FFFFFFFF;
    T[K + 1] := Sum shr 32;
    M := Cardinal(T[0] * N0);
    Sum := T[0] + UInt64(M) * N[0];
    Carry := Sum shr 32;
    for J := 1 to K - 1 do
    begin
      Sum := T[J] + UInt64(M) * N[J] + Carry;
      T[J - 1] := Sum and $FFFFFFFF;
      Carry := Sum shr 32;
    end;
    Sum := T[K] + Carry;
    T[K - 1] := Sum and $FFFFFFFF;
    T[K] := T[K + 1] + (Sum shr 32);
  end;
  SetLength(Result, K);
  for I := 0 to K - 1 do
    Result[I] := Cardinal(T[I]);
  if (T[K] <> 0) or NotBelow(Result, N) then
    SubtractFrom(Result, N);
end;

{ A prime candidate passes the Miller-Rabin test for every base of WitnessBases. }
function ProbablyPrime(const N: TLimbs): Boolean;
var
  K, I, J, Shift, Bit: Integer;
  N0: Cardinal;
  Inverse: UInt64;
  R2, One, MinusOne, NMinusOne, D, X, Base: TLimbs;
  Carry: Boolean;
begin
  K := Length(N);
  { -1/N mod 2^32 by Newton's iteration. }
  Inverse := N[0];
  for I := 1 to 5 do
    Inverse := (Inverse * (2 - N[0] * Inverse)) and $FFFFFFFF;
  N0 := Cardinal((not Inverse + 1) and $FFFFFFFF);
  { 2^(64 k) mod N: doubling 1, reduced each time. }
  SetLength(R2, K);
  R2[0] := 1;
  for I := 1 to 64 * K do
  begin
    Carry := (R2[K - 1] and $80000000) <> 0;
    for J := K - 1 downto 1 do
      R2[J] := (R2[J] shl 1) or (R2[J - 1] shr 31);
    R2[0] := R2[0] shl 1;
    if Carry or NotBelow(R2, N) then
      SubtractFrom(R2, N);
  end;
  SetLength(One, K);
  One[0] := 1;
  NMinusOne := Copy(N);
  Dec(NMinusOne[0]);  { N is odd }
  { N - 1 = D 2^Shift }
  D := Copy(NMinusOne);
  Shift := 0;
  while (D[0] and 1) = 0 do
  begin
    for J := 0 to K - 2 do
      D[J] := (D[J] shr 1) or (D[J + 1] shl 31);
    D[K - 1] := D[K - 1] shr 1;
    Inc(Shift);
  end;
  MinusOne := MontgomeryProduct(NMinusOne, R2, N, N0);
  for I := Low(WitnessBases) to High(WitnessBases) do
  begin
    SetLength(Base, K);
    FillChar(Base[0], K * SizeOf(Cardinal), 0);
    Base[0] := WitnessBases[I];
    Base := MontgomeryProduct(Base, R2, N, N0);
    X := MontgomeryProduct(One, R2, N, N0);
    for Bit := 32 * K - 1 downto 0 do
    begin
      X := MontgomeryProduct(X, X, N, N0);
      if (D[Bit div 32] shr (Bit mod 32)) and 1 <> 0 then
        X := MontgomeryProduct(X, Base, N, N0);
    end;
    if SameLimbs(X, MontgomeryProduct(One, R2, N, N0)) or SameLimbs(X, MinusOne) then
      Continue;
    J := 1;
    while J < Shift do
    begin
      X := MontgomeryProduct(X, X, N, N0);
      if SameLimbs(X, MinusOne) then
        Break;
      Inc(J);
    end;
    if J >= Shift then
      Exit(False);
  end;
  Result := True;
end;

{ A random prime of PrimeLimbs limbs, its two top bits set (so that two of them make a
  modulus of exactly 2048 bits), P - 1 prime to the public exponent. }
function RandomPrime: TLimbs;
var
  Small: Boolean;
  P: Cardinal;
begin
  Result := nil;
  SetLength(Result, PrimeLimbs);
  repeat
    FillRandom(Result);
    Result[0] := Result[0] or 1;
    Result[PrimeLimbs - 1] := Result[PrimeLimbs - 1] or $C0000000;
    { A small odd factor rules the candidate out before the costly test. }
    Small := False;
    P := 3;
    while (P < 2000) and not Small do
    begin
      Small := ModSmall(Result, P) = 0;
      Inc(P, 2);
    end;
  until not Small and (ModSmall(Result, PublicExponent65537) <> 1) and ProbablyPrime(Result);
end;

function Product(const A, B: TLimbs): TLimbs;
var
  I, J: Integer;
  Carry, Sum: UInt64;
begin
  Result := nil;
  SetLength(Result, Length(A) + Length(B));
  for I := 0 to High(A) do
  begin
    Carry := 0;
    for J := 0 to High(B) do
    begin
      Sum := Result[I + J] + UInt64(A[I]) * B[J] + Carry;
      Result[I + J] := Cardinal(Sum);
      Carry := Sum shr 32;
    end;
    Result[I + Length(B)] := Cardinal(Carry);
  end;
end;

function Hex(const A: TLimbs): string;
var
  I: Integer;
begin
  Result := '';
  for I := High(A) downto 0 do
    Result := Result + IntToHex(A[I], 8);
end;

{ The inverse of A modulo a small M (A prime to M). }
function SmallInverse(A, M: Int64): Int64;
var
  R0, R1, S0, S1, Q, T: Int64;
begin
  R0 := M;
  R1 := A mod M;
  S0 := 0;
  S1 := 1;
  while R1 <> 0 do
  begin
    Q := R0 div R1;
    T := R0 - Q * R1;
    R0 := R1;
    R1 := T;
    T := S0 - Q * S1;
    S0 := S1;
    S1 := T;
  end;
  Result := ((S0 mod M) + M) mod M;
end;

function BravikGenerateKeyPair: TBravikKeyPair;
var
  P, Q, Phi, D: TLimbs;
  K: Int64;
  I: Integer;
  Carry, Sum: UInt64;
  Rest: UInt64;
begin
  P := RandomPrime;
  repeat
    Q := RandomPrime;
  until not SameLimbs(P, Q);
  Dec(P[0]);  { both odd: P - 1 and Q - 1 }
  Dec(Q[0]);
  Phi := Product(P, Q);
  Inc(P[0]);
  Inc(Q[0]);
  { D = (1 + K Phi) / e, with K = -1/Phi mod e: then e D = 1 + K Phi. }
  K := PublicExponent65537 - SmallInverse(ModSmall(Phi, PublicExponent65537), PublicExponent65537);
  SetLength(D, Length(Phi) + 1);
  Carry := 1;
  for I := 0 to High(Phi) do
  begin
    Sum := UInt64(Phi[I]) * UInt64(K) + Carry;
    D[I] := Cardinal(Sum);
    Carry := Sum shr 32;
  end;
  D[Length(Phi)] := Cardinal(Carry);
  Rest := 0;
  for I := High(D) downto 0 do
  begin
    Rest := (Rest shl 32) or D[I];
    D[I] := Cardinal(Rest div PublicExponent65537);
    Rest := Rest mod PublicExponent65537;
  end;
  SetLength(D, Length(Phi));
  Result := BravikKeyPair(Hex(Product(P, Q)), '010001', Hex(D));
end;

function BravikCexEvent(const Code: RawByteString): TBravikEvent;
var
  I: Integer;
  Key: TBravikKey;
begin
  Result.Raw := FromPinpad(Code);
  Result.Key := bkEnter;
  for I := Low(BravikCexEvents) to High(BravikCexEvents) do
    if AnsiString(BravikCexEvents[I].Code) = Code then
    begin
      Result.Kind := BravikCexEvents[I].Kind;
      for Key := Low(TBravikKey) to High(TBravikKey) do
        if BravikKeyCodes[Key] = BravikCexEvents[I].Key then
          Result.Key := Key;
      Exit;
    end;
  BadResponse('CEX', Format('unknown event "%s"', [Result.Raw]));
end;

function BravikMaskedPan(const Pan: string): string;
var
  Shown: Integer;
begin
  if Length(Pan) <= BravikPanFirst + BravikPanLast then
  begin
    Shown := Length(Pan) - BravikPanLast;
    if Shown < 0 then
      Shown := 0;
    Exit(StringOfChar(BravikPanMask, Shown) + Copy(Pan, Shown + 1, MaxInt));
  end;
  Result := Copy(Pan, 1, BravikPanFirst) +
    StringOfChar(BravikPanMask, Length(Pan) - BravikPanFirst - BravikPanLast) +
    Copy(Pan, Length(Pan) - BravikPanLast + 1, MaxInt);
end;

function TBravikCard.ToString: string;
begin
  Result := Format('card type %.2d %s %s', [CardType, BravikMaskedPan(Pan), ApplicationLabel]);
end;

{ ---- TBravikResponse ------------------------------------------------------------------- }

function TBravikResponse.Count: Integer;
begin
  Result := Length(Params);
end;

function TBravikResponse.Has(Id: Word): Boolean;
var
  I: Integer;
begin
  for I := 0 to High(Params) do
    if Params[I].Id = Id then
      Exit(True);
  Result := False;
end;

function TBravikResponse.Value(Id: Word): RawByteString;
var
  I: Integer;
begin
  for I := 0 to High(Params) do
    if Params[I].Id = Id then
      Exit(Params[I].Value);
  raise EBravikLibrary.CreateCode(PP_ERR_NOPARAM, 'TBravikResponse.Value', False,
    Format('no parameter 0x%.4X', [Id]));
end;

{ ---- TPinpad --------------------------------------------------------------------------- }

threadvar
  { Set while a stray-byte handler runs: it is inside a call, and may call no TPinpad. }
  InStrayByteHandler: Boolean;

procedure StrayByteArrived(Context: Pointer; StrayByte: Cardinal); {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF};
var
  Pinpad: TPinpad;
begin
  Pinpad := TPinpad(Context);
  if not Assigned(Pinpad.FOnStrayByte) then
    Exit;
  InStrayByteHandler := True;
  try
    Pinpad.FOnStrayByte(Pinpad, Byte(StrayByte and $FF));
  finally
    InStrayByteHandler := False;
  end;
end;

constructor TPinpad.Create(const SettingsFile: string);
var
  Settings: RawByteString;
begin
  inherited Create;
  BravikLoadLibrary;
  FState := TCriticalSection.Create;
  FIo := TCriticalSection.Create;
  Settings := RawByteString(UTF8Encode(CodePoints(SettingsFile)));
  { A failure here runs the destructor, which frees what was made. }
  Check(BV_Create(@FSession, PAnsiChar(Settings)), 'BV_Create', ckLocal);
end;

procedure TPinpad.SetOnStrayByte(Value: TBravikStrayByteEvent);
begin
  Enter('PP_SetDebugFunc');
  try
    FOnStrayByte := Value;
    if Assigned(Value) then
      Check(BV_SetDebugFunc(FSession, StrayByteArrived, Self), 'PP_SetDebugFunc', ckLocal)
    else
      Check(BV_SetDebugFunc(FSession, nil, nil), 'PP_SetDebugFunc', ckLocal);
  finally
    Leave;
  end;
end;

procedure TPinpad.SetTraceFile(const FileName: string);
var
  Name: RawByteString;
begin
  Name := RawByteString(UTF8Encode(CodePoints(FileName)));
  Check(BV_SetTraceFile(FSession, PAnsiChar(Name)), 'BV_SetTraceFile', ckLocal);
end;

destructor TPinpad.Destroy;
begin
  if FSession <> nil then
  begin
    if FOpen then
    try
      Close;
    except
      on EBravik do
        ;  { the session ends whatever CLO answered }
    end;
    BV_Free(FSession);
  end;
  FIo.Free;
  FState.Free;
  inherited Destroy;
end;

{ Claims the TPinpad for a call (again from the thread of the call in progress, for the
  steps of a call that are calls themselves, but not while a command is pending). }
procedure TPinpad.Enter(const FunctionName: string);
begin
  if InStrayByteHandler then
    raise EBravikBusy.CreateCode(PP_ERR_BUSY, FunctionName);
  FState.Acquire;
  try
    if not FOpen then
      raise EBravikLibrary.CreateCode(PP_ERR_NOTOPEN, FunctionName);
    if FBusy and ((FOwner <> GetCurrentThreadId) or FPending) then
      raise EBravikBusy.CreateCode(PP_ERR_BUSY, FunctionName);
    if not FBusy then
    begin
      FBusy := True;
      FOwner := GetCurrentThreadId;
      FCancelRequested := False;
    end;
    Inc(FDepth);
  finally
    FState.Release;
  end;
end;

procedure TPinpad.Leave;
begin
  FState.Acquire;
  try
    Dec(FDepth);
    if FDepth = 0 then
    begin
      FBusy := False;
      FCancelRequested := False;
    end;
  finally
    FState.Release;
  end;
end;

{ A result of the library, PP_ERR_CLOSED once another thread closed the session. }
function TPinpad.Invoke(Status: Integer): Integer;
begin
  Result := Status;
  if FClosing and (Status <> PP_OK) then
    Result := PP_ERR_CLOSED;
end;

function PortField(const Port: string; const FunctionName: string): RawByteString;
begin
  if (Length(Port) >= 1) and (Length(Port) <= 2) and AllDigits(AsciiText(Port, FunctionName),
    Length(Port)) then
    Exit(Digits(StrToInt(Port), PP_Open_PortSize, 'the port', FunctionName));
  if ((Copy(Port, 1, 1) = '/') or (Copy(Port, 1, 1) = '\') or (Pos(':', Port) > 0)) and
    (Pos(#0, Port) = 0) then
    Exit(RawByteString(UTF8Encode(CodePoints(Port))));
  Refuse(FunctionName, Format('port "%s" is not "00".."99", a device path or host:port', [Port]));
  Result := '';
end;

function BravikPortText(const Port: string): RawByteString;
begin
  Result := PortField(Port, 'BravikPortText');
end;

procedure TPinpad.OpenWith(const FunctionName, Port: string; Fast: Boolean);
var
  Field: RawByteString;
begin
  Field := PortField(Port, FunctionName);
  if FBusy then
    raise EBravikBusy.CreateCode(PP_ERR_BUSY, FunctionName);
  FClosing := False;
  if Fast then
    Check(BV_OpenFast(FSession, PAnsiChar(Field)), FunctionName, ckExchange)
  else
    Check(BV_Open(FSession, PAnsiChar(Field)), FunctionName, ckExchange);
  FOpen := True;
  FSecure := False;
end;

procedure TPinpad.Open(const Port: string; Fast: Boolean);
begin
  if Fast then
    OpenWith('PP_OpenFast', Port, True)
  else
    OpenWith('PP_Open', Port, False);
end;

function TPinpad.OpenSecure(const Port: string; const KeyPair: TBravikKeyPair): Boolean;
const
  Name = 'PP_OpenSec';
var
  PortText, KeyText, Exponent: RawByteString;
  Values: TBravikValues;
  ModulusBytes: Integer;
  Answer: AnsiChar;
begin
  PortText := PortField(Port, Name);
  KeyText := AsciiText(KeyPair.PublicKey, Name);
  { The key text read back by its layout must be exactly the text, so that the library
    sends what it reads. }
  if not TryReadLayout(LayoutOpenSecKey, KeyText, Values) or
    (Measure(Values) <> Length(KeyText)) or not IsHex(string(Values[OpenSecKeyModulus])) or
    not IsHex(string(Values[OpenSecKeyExponent])) then
    Refuse(Name, 'the public key is not mode, L, modulus, E and exponent');
  ModulusBytes := Length(Values[OpenSecKeyModulus]) div 2;
  if (ModulusBytes < SecureModulusMinBytes) or (Values[OpenSecKeyExponentLength] < '1') or
    (Values[OpenSecKeyExponentLength] > SecureExponentMaxBytes) then
    Refuse(Name, Format('the modulus must have %d bytes or more, the exponent 1 to %s',
      [SecureModulusMinBytes, SecureExponentMaxBytes]));
  Exponent := HexText(KeyPair.PrivateExponent, 'the private exponent', Name);
  if Length(Exponent) > 2 * ModulusBytes then
    Refuse(Name, 'the private exponent is longer than the modulus');
  while Length(Exponent) < 2 * ModulusBytes do
    Exponent := '0' + Exponent;
  if FBusy then
    raise EBravikBusy.CreateCode(PP_ERR_BUSY, Name);
  FClosing := False;
  Answer := ' ';
  Check(BV_OpenSec(FSession, PAnsiChar(PortText), PAnsiChar(KeyText), PAnsiChar(Exponent), @Answer),
    Name, ckExchange);
  FOpen := True;
  FSecure := Answer = '1';
  Result := FSecure;
end;

procedure TPinpad.OpenHandle(Handle: NativeUInt);
var
  Variable: Pointer;
begin
  Variable := Pointer(Handle);
  if FBusy then
    raise EBravikBusy.CreateCode(PP_ERR_BUSY, 'PP_OpenHandle');
  FClosing := False;
  Check(BV_OpenHandle(FSession, @Variable), 'PP_OpenHandle', ckExchange);
  FOpen := True;
  FSecure := False;
end;

procedure TPinpad.Close(const Message: string);
var
  Field: RawByteString;
  Interrupting: Boolean;
  Status: Integer;
begin
  Field := MessageField(Message, 'PP_Close');
  if InStrayByteHandler then
    raise EBravikBusy.CreateCode(PP_ERR_BUSY, 'PP_Close');
  FState.Acquire;
  try
    if not FOpen then
      Exit;
    { The session ends whatever CLO's result. }
    FOpen := False;
    FSecure := False;
    Interrupting := FBusy and ((FOwner <> GetCurrentThreadId) or FPending);
    FClosing := Interrupting;
  finally
    FState.Release;
  end;
  { A close ends the wait of a library call in progress (PP_ERR_CLOSED there). }
  Status := BV_Close(FSession, PAnsiChar(Field));
  if (Status = PP_ERR_INVCALL) and Interrupting then
  begin
    { The other call's command is pending between two polls: end it first. }
    FIo.Acquire;
    try
      BV_Abort(FSession);
      Status := BV_Close(FSession, PAnsiChar(Field));
    finally
      FIo.Release;
    end;
  end;
  Check(Status, 'PP_Close', ckExchange);
end;

function TPinpad.GetInfo: TBravikInfo;
var
  Output: array[0..PP_GetInfo_OutputSize - 1] of AnsiChar;
  Values: TBravikValues;
begin
  Enter('PP_GetInfo');
  try
    Check(BV_GetInfo(FSession, '00', Output), 'PP_GetInfo', ckExchange);
    Answered(LayoutGetInfoDevice, Output, 'PP_GetInfo', Values);
    Result.Manufacturer := TrimmedFromPinpad(Values[GetInfoDeviceManufacturer]);
    Result.Model := TrimmedFromPinpad(Values[GetInfoDeviceModel]);
    Result.FirmwareVersion := TrimmedFromPinpad(Values[GetInfoDeviceFirmwareVersion]);
    Result.AbecsVersion := TrimmedFromPinpad(Values[GetInfoDeviceAbecsVersion]);
    Result.ApplicationVersion := TrimmedFromPinpad(Values[GetInfoDeviceApplicationVersion]);
    Result.SerialNumber := TrimmedFromPinpad(Values[GetInfoDeviceSerialNumber]);
  finally
    Leave;
  end;
end;

function TPinpad.GetNetwork(Index: Integer): TBravikNetwork;
var
  Output: array[0..PP_GetInfo_OutputSize - 1] of AnsiChar;
  Input: RawByteString;
  Values: TBravikValues;
begin
  Enter('PP_GetInfo');
  try
    if (Index < 1) or (Index > 99) then
      Refuse('PP_GetInfo', Format('network %d is not 1..99', [Index]));
    Input := Digits(Index, PP_GetInfo_InputSize, 'the network', 'PP_GetInfo');
    Check(BV_GetInfo(FSession, PAnsiChar(Input), Output), 'PP_GetInfo', ckExchange);
    Answered(LayoutGetInfoNetwork, Output, 'PP_GetInfo', Values);
    Result.Name := TrimmedFromPinpad(Values[GetInfoNetworkNetworkName]);
    Result.ApplicationVersion := TrimmedFromPinpad(Values[GetInfoNetworkApplicationVersion]);
    Result.ProprietaryInformation :=
      TrimmedFromPinpad(Values[GetInfoNetworkProprietaryInformation]);
    Result.SamCount := DigitsValue(Values[GetInfoNetworkSamCount], 'the SAM count', 'PP_GetInfo');
    Result.Sams := FromPinpad(Values[GetInfoNetworkSams]);
  finally
    Leave;
  end;
end;

procedure TPinpad.Display(const Text: string);
var
  Field: RawByteString;
begin
  Enter('PP_Display');
  try
    Field := MessageField(Text, 'PP_Display');
    Check(BV_Display(FSession, PAnsiChar(Field)), 'PP_Display', ckExchange);
  finally
    Leave;
  end;
end;

procedure TPinpad.Display(const Line1, Line2: string);
var
  Field: RawByteString;
begin
  Enter('PP_Display');
  try
    Field := Padded(DisplayText(Line1, False, 'PP_Display'), BravikDisplayColumns) +
      Padded(DisplayText(Line2, False, 'PP_Display'), BravikDisplayColumns);
    Check(BV_Display(FSession, PAnsiChar(Field)), 'PP_Display', ckExchange);
  finally
    Leave;
  end;
end;

procedure TPinpad.DisplayEx(const Text: string);
const
  Name = 'PP_DisplayEx';
var
  Values: array[0..High(LayoutDisplayEx)] of RawByteString;
  Input: RawByteString;
begin
  Enter(Name);
  try
    Values[DisplayExText] := DisplayText(Text, True, Name);
    Input := Within(BuildLayout(LayoutDisplayEx, Values, Name), PP_DisplayEx_InputMax, Name);
    Check(BV_DisplayEx(FSession, PAnsiChar(Input)), Name, ckExchange);
  finally
    Leave;
  end;
end;

function TPinpad.GetTimeStamp(Acquirer: Integer): string;
var
  Input: RawByteString;
  Output: array[0..PP_GetTimeStamp_OutputSize - 1] of AnsiChar;
  Raw: RawByteString;
begin
  Enter('PP_GetTimeStamp');
  try
    Input := Digits(Acquirer, PP_GetTimeStamp_InputSize, 'the acquirer', 'PP_GetTimeStamp');
    Check(BV_GetTimeStamp(FSession, PAnsiChar(Input), Output), 'PP_GetTimeStamp', ckExchange);
    SetString(Raw, Output, SizeOf(Output));
    Result := FromPinpad(Raw);
  finally
    Leave;
  end;
end;

{ A working key as its field: 32 hexadecimal digits, or 16 (single DES) followed by zeros;
  any other length is refused, never padded. }
function WorkingKeyField(const Key: string; Size: Integer;
  const FunctionName: string): RawByteString;
var
  I: Integer;
  Taken: Boolean;
begin
  Taken := False;
  for I := Low(BravikWorkingKeyDigits) to High(BravikWorkingKeyDigits) do
    Taken := Taken or (Length(Key) = BravikWorkingKeyDigits[I]);
  if not Taken then
    Refuse(FunctionName, Format('the working key has %d digits, not 16 or 32', [Length(Key)]));
  Result := HexText(UpperCase(Key), 'the working key', FunctionName);
  while Length(Result) < Size do
    Result := Result + '0';
end;

function BravikWorkingKey(const Key: string): RawByteString;
begin
  Result := WorkingKeyField(Key, LayoutEncryptBuffer[EncryptBufferWorkingKey].Size,
    'BravikWorkingKey');
end;

function TPinpad.EncryptBuffer(Method: Char; MasterKeyIndex: Integer;
  const WorkingKey, Data: string): string;
const
  Name = 'PP_EncryptBuffer';
var
  Values: array[0..High(LayoutEncryptBuffer)] of RawByteString;
  Input, Raw: RawByteString;
  Output: array[0..PP_EncryptBuffer_OutputSize - 1] of AnsiChar;
begin
  Enter(Name);
  try
    Values[EncryptBufferMethod] := AsciiText(Method, Name);
    Values[EncryptBufferMasterKeyIndex] := Digits(MasterKeyIndex,
      LayoutEncryptBuffer[EncryptBufferMasterKeyIndex].Size, 'the key index', Name);
    Values[EncryptBufferWorkingKey] := WorkingKeyField(WorkingKey,
      LayoutEncryptBuffer[EncryptBufferWorkingKey].Size, Name);
    Values[EncryptBufferData] := HexText(Data, 'the data', Name);
    Input := BuildLayout(LayoutEncryptBuffer, Values, Name);
    Check(BV_EncryptBuffer(FSession, PAnsiChar(Input), Output), Name, ckExchange);
    SetString(Raw, Output, SizeOf(Output));
    Result := FromPinpad(Raw);
  finally
    Leave;
  end;
end;

function TPinpad.GetDukpt(Method: Char; KeyIndex: Integer): string;
const
  Name = 'PP_GetDUKPT';
var
  Values: array[0..High(LayoutGetDukpt)] of RawByteString;
  Input, Raw: RawByteString;
  Output: array[0..PP_GetDUKPT_OutputSize - 1] of AnsiChar;
begin
  Enter(Name);
  try
    Values[GetDukptMethod] := AsciiText(Method, Name);
    Values[GetDukptKeyIndex] := Digits(KeyIndex, LayoutGetDukpt[GetDukptKeyIndex].Size,
      'the key index', Name);
    Input := BuildLayout(LayoutGetDukpt, Values, Name);
    Check(BV_GetDUKPT(FSession, PAnsiChar(Input), Output), Name, ckExchange);
    SetString(Raw, Output, SizeOf(Output));
    Result := FromPinpad(Raw);
  finally
    Leave;
  end;
end;

function TPinpad.DefineWorkingKey(Mode: Char; const Data: string): string;
const
  Name = 'PP_DefineWKPAN';
  { The data of each mode: 36 characters in mode '1', 263 in mode '2' (which answers). }
  DataSizes: array['1'..'2'] of Integer = (36, 263);
var
  Values: array[0..High(LayoutDefineWkpan)] of RawByteString;
  Input, Raw: RawByteString;
  Output: array[0..PP_DefineWKPAN_OutputSize - 1] of AnsiChar;
begin
  Enter(Name);
  try
    if ((Mode <> '1') and (Mode <> '2')) or (Length(Data) <> DataSizes[AnsiChar(Mode)]) then
      Refuse(Name, 'mode ''1'' takes 36 characters of data, mode ''2'' 263');
    Values[DefineWkpanMode] := AsciiText(Mode, Name);
    Values[DefineWkpanData] := AsciiText(Data, Name);
    Input := BuildLayout(LayoutDefineWkpan, Values, Name);
    Check(BV_DefineWKPAN(FSession, PAnsiChar(Input), Output), Name, ckExchange);
    Result := '';
    if Mode = '2' then
    begin
      SetString(Raw, Output, SizeOf(Output));
      Result := FromPinpad(Raw);
    end;
  finally
    Leave;
  end;
end;

procedure TPinpad.ChangeParameter(const Data: string);
const
  Name = 'PP_ChangeParameter';
var
  Values: array[0..High(LayoutChangeParameter)] of RawByteString;
  Input: RawByteString;
begin
  Enter(Name);
  try
    Values[ChangeParameterData] := HexText(Data, 'the data', Name);
    Input := Within(BuildLayout(LayoutChangeParameter, Values, Name),
      PP_ChangeParameter_InputMax, Name);
    Check(BV_ChangeParameter(FSession, PAnsiChar(Input)), Name, ckExchange);
  finally
    Leave;
  end;
end;

procedure TPinpad.LoadKey(const Data: string);
const
  Name = 'PP_KeyLoad';
var
  Input: RawByteString;
begin
  Enter(Name);
  try
    Input := AsciiText(Data, Name);
    if Length(Input) <> PP_KeyLoad_InputSize then
      Refuse(Name, Format('the data must be %d characters', [PP_KeyLoad_InputSize]));
    Check(BV_KeyLoad(FSession, PAnsiChar(Input)), Name, ckExchange);
  finally
    Leave;
  end;
end;

function TPinpad.SendCommand(const Code, Data: string): string;
const
  Name = 'PP_SendPropCmd';
var
  CodeText, DataText: RawByteString;
  Output: array[0..PP_SendPropCmd_OutputSize - 1] of AnsiChar;
begin
  Enter(Name);
  try
    CodeText := AsciiText(UpperCase(Code), Name);
    if Length(CodeText) <> PP_SendPropCmd_CodeSize then
      Refuse(Name, Format('the code "%s" is not %d characters', [Code, PP_SendPropCmd_CodeSize]));
    DataText := Within(AsciiText(Data, Name), PP_SendPropCmd_DataMax, Name);
    if Pos(#0, Data) > 0 then
      Refuse(Name, 'the data holds a NUL, where the library stops reading');
    Check(BV_SendPropCmd(FSession, PAnsiChar(CodeText), PAnsiChar(DataText), Output), Name, ckExchange);
    { The answer's first field, and a NUL after it. }
    Result := FromPinpad(RawByteString(PAnsiChar(@Output[0])));
  finally
    Leave;
  end;
end;

procedure TPinpad.LoadTables(Acquirer: Integer; const Version: string;
  const Records: array of string);
const
  Name = 'PP_TableLoadRec';
var
  Init: array[0..High(LayoutTableLoadInit)] of RawByteString;
  Values: array[0..High(LayoutTableLoadRec)] of RawByteString;
  Input, Batch, Item: RawByteString;
  CountDigits, LengthDigits, MostRecords, Count, Status, I: Integer;
begin
  Enter('PP_TableLoadInit');
  try
    Init[TableLoadInitAcquirer] := Digits(Acquirer, LayoutTableLoadInit[TableLoadInitAcquirer].Size,
      'the acquirer', 'PP_TableLoadInit');
    Init[TableLoadInitTableVersion] := AsciiText(Version, 'PP_TableLoadInit');
    if not AllDigits(Init[TableLoadInitTableVersion],
      LayoutTableLoadInit[TableLoadInitTableVersion].Size) then
      Refuse('PP_TableLoadInit', Format('the version "%s" is not %d digits',
        [Version, LayoutTableLoadInit[TableLoadInitTableVersion].Size]));
    Input := BuildLayout(LayoutTableLoadInit, Init, 'PP_TableLoadInit');
    { Every record is checked before the load begins. }
    CountDigits := LayoutTableLoadRec[TableLoadRecRecordCount].Size;
    MostRecords := StrToInt(StringOfChar('9', CountDigits));
    LengthDigits := LayoutTableLoadRec[TableLoadRecRecordLength].Size;
    for I := 0 to High(Records) do
    begin
      Item := AsciiText(Records[I], Name);
      if not AllDigits(Copy(Item, 1, LengthDigits), LengthDigits) or
        (StrToInt(string(Copy(Item, 1, LengthDigits))) <> Length(Item)) then
        Refuse(Name, Format('record %d does not begin with its own length (%d digits)',
          [I, LengthDigits]));
      if CountDigits + Length(Item) > PP_TableLoadRec_InputMax then
        Refuse(Name, Format('record %d is too long', [I]));
    end;
    { Status 20, tables that differ from the version, is how a load usually begins. }
    Status := BV_TableLoadInit(FSession, PAnsiChar(Input));
    if Status <> PP_STATUS_TABVERDIF then
      Check(Status, 'PP_TableLoadInit', ckExchange);
    Batch := '';
    Count := 0;
    for I := 0 to High(Records) + 1 do
    begin
      Item := '';
      if I <= High(Records) then
        Item := AsciiText(Records[I], Name);
      { A batch goes out when the next record would not fit, and at the end. }
      if (Count > 0) and ((Item = '') or (Count = MostRecords) or
        (CountDigits + Length(Batch) + Length(Item) > PP_TableLoadRec_InputMax)) then
      begin
        Values[TableLoadRecRecordCount] := Digits(Count, CountDigits, 'the record count', Name);
        Values[TableLoadRecRecords] := Batch;
        Input := BuildLayout(LayoutTableLoadRec, Values, Name);
        Check(BV_TableLoadRec(FSession, PAnsiChar(Input)), Name, ckExchange);
        Batch := '';
        Count := 0;
      end;
      if Item <> '' then
      begin
        Batch := Batch + Item;
        Inc(Count);
      end;
    end;
    Check(BV_TableLoadEnd(FSession), 'PP_TableLoadEnd', ckExchange);
  finally
    Leave;
  end;
end;

procedure TPinpad.LoadTables(const Tables: TBravikTables);
begin
  LoadTables(Tables.Acquirer, Tables.Version, Tables.Records);
end;

procedure TPinpad.EraseTables(Acquirer: Integer);
begin
  LoadTables(Acquirer, StringOfChar('0', LayoutTableLoadInit[TableLoadInitTableVersion].Size),
    []);
end;

{ ---- Waits ----------------------------------------------------------------------------- }

procedure TPinpad.Cancel;
begin
  if FBusy then
    FCancelRequested := True;
end;

{ Polls the pending command started by Start until its final result, which it returns:
  notifications go to OnNotify; Cancel, or an exception in OnNotify, aborts the command. }
function WaitFor(Pinpad: TPinpad; const Start: string; Poll: TPoll;
  Output: PAnsiChar): Integer;
var
  { Every poll that has a message takes 32 bytes. }
  Message: array[0..PP_GetPIN_MessageSize - 1] of AnsiChar;
  Text: RawByteString;
  Session: PBVSession;
begin
  Session := Pinpad.FSession;
  Result := PP_PROCESSING;
  Pinpad.FPending := True;
  try
    repeat
      if Pinpad.FClosing then
        Exit(PP_ERR_CLOSED);
      if Pinpad.FCancelRequested then
      begin
        Check(BV_Abort(Session), 'PP_Abort', ckLocal);
        raise EBravikCancelled.CreateFmt('%s: cancelled', [Start]);
      end;
      Pinpad.FIo.Acquire;
      try
        if Pinpad.FClosing then
          Result := PP_ERR_CLOSED
        else
          case Poll of
            PollKey: Result := BV_GetKey(Session);
            PollPin: Result := BV_GetPIN(Session, Output, Message);
            PollEvent: Result := BV_CheckEvent(Session, Output);
            PollRemoveCard: Result := BV_RemoveCard(Session, Message);
            PollCard: Result := BV_GetCard(Session, Output, Message);
            PollGoOnChip: Result := BV_GoOnChip(Session, Output, Message);
            PollGeneric: Result := BV_GenericCmd(Session, Output, Message);
            PollChipDirect: Result := BV_ChipDirect(Session, Output);
            PollAbecs: Result := BV_AbecsFinishExec(Session, Message);
          end;
      finally
        Pinpad.FIo.Release;
      end;
      if Result = PP_NOTIFY then
      begin
        SetString(Text, Message, SizeOf(Message));
        if Assigned(Pinpad.FOnNotify) then
        try
          Pinpad.FOnNotify(Pinpad, BravikMessageText(Text));
        except
          { The command is still pending: end it, so that the session stays usable. }
          if not Pinpad.FClosing then
            BV_Abort(Session);
          raise;
        end;
      end
      else if Result <> PP_PROCESSING then
        Exit(Pinpad.Invoke(Result));
      Sleep(BravikPollPauseMs);
    until False;
  finally
    Pinpad.FPending := False;
  end;
end;

function TPinpad.ReadKey: TBravikKey;
var
  Value: Integer;
  Key: TBravikKey;
begin
  Enter('PP_StartGetKey');
  try
    Check(BV_StartGetKey(FSession), 'PP_StartGetKey', ckExchange);
    { The final result is the key's code, 0 (ENTER) included. }
    Value := WaitFor(Self, 'PP_StartGetKey', PollKey, nil);
    for Key := Low(TBravikKey) to High(TBravikKey) do
      if BravikKeyCodes[Key] = Value then
        Exit(Key);
    Check(Value, PollNames[PollKey], ckExchange);
    raise EBravikPinpad.CreateCode(Value, PollNames[PollKey]);
  finally
    Leave;
  end;
end;

function TPinpad.GetPin(const Request: TBravikPinRequest): TBravikPin;
const
  Name = 'PP_StartGetPIN';
var
  Values: array[0..High(LayoutStartGetPin)] of RawByteString;
  Input, Pan: RawByteString;
  Output: array[0..PP_GetPIN_OutputSize - 1] of AnsiChar;
  Answer: TBravikValues;
begin
  Enter(Name);
  try
    Pan := AsciiText(Request.Pan, Name);
    if (Pan = '') or not AllDigits(Pan, Length(Pan)) then
      Refuse(Name, Format('the PAN "%s" is not digits', [Request.Pan]));
    Values[StartGetPinMethod] := AsciiText(Request.Method, Name);
    Values[StartGetPinMasterKeyIndex] := Digits(Request.MasterKeyIndex,
      LayoutStartGetPin[StartGetPinMasterKeyIndex].Size, 'the key index', Name);
    Values[StartGetPinWorkingKey] := WorkingKeyField(Request.WorkingKey,
      LayoutStartGetPin[StartGetPinWorkingKey].Size, Name);
    Values[StartGetPinPanLength] := Digits(Length(Pan),
      LayoutStartGetPin[StartGetPinPanLength].Size, 'the PAN length', Name);
    if Length(Pan) > LayoutStartGetPin[StartGetPinPan].Size then
      Refuse(Name, Format('the PAN has more than %d digits',
        [LayoutStartGetPin[StartGetPinPan].Size]));
    Values[StartGetPinPan] := Padded(Pan, LayoutStartGetPin[StartGetPinPan].Size);
    Values[StartGetPinEntries] := Digits(Request.MinDigits,
      LayoutStartGetPin[StartGetPinMinDigits].Size, 'the fewest digits', Name) +
      Digits(Request.MaxDigits, LayoutStartGetPin[StartGetPinMaxDigits].Size,
      'the most digits', Name) + MessageField(Request.Message, Name);
    Input := BuildLayout(LayoutStartGetPin, Values, Name);
    Check(BV_StartGetPIN(FSession, PAnsiChar(Input)), Name, ckExchange);
    Check(WaitFor(Self, Name, PollPin, Output), PollNames[PollPin], ckExchange);
    Answered(LayoutGetPin, Output, PollNames[PollPin], Answer);
    Result.PinBlock := FromPinpad(Answer[GetPinPinBlock]);
    Result.Ksn := TrimmedFromPinpad(Answer[GetPinKsn]);
  finally
    Leave;
  end;
end;

{ The key of a key code; a code that is no key is a bad response. }
function KeyOf(Code: Integer; const FunctionName: string): TBravikKey;
var
  Key: TBravikKey;
begin
  for Key := Low(TBravikKey) to High(TBravikKey) do
    if BravikKeyCodes[Key] = Code then
      Exit(Key);
  BadResponse(FunctionName, Format('%d is no key', [Code]));
  Result := bkEnter;
end;

{ An event by the CKE codes: the longest code the output begins with. }
function ParseEvent(const Raw: RawByteString; const FunctionName: string): TBravikEvent;
var
  Kind: TBravikEventKind;
  Found: Boolean;
  Code, Data: RawByteString;
  Tracks: TBravikValues;
begin
  Result.Raw := FromPinpad(Raw);
  Result.Key := bkEnter;
  Found := False;
  for Kind := Low(TBravikEventKind) to High(TBravikEventKind) do
  begin
    Code := RawByteString(BravikCkeCodes[Kind]);
    if (Copy(Raw, 1, Length(Code)) = Code) and
      (not Found or (Length(Code) > Length(BravikCkeCodes[Result.Kind]))) then
    begin
      Result.Kind := Kind;
      Found := True;
    end;
  end;
  if not Found then
    BadResponse(FunctionName, Format('unknown event "%s"', [TrimRight(Copy(Result.Raw, 1, 8))]));
  Data := Copy(Raw, Length(BravikCkeCodes[Result.Kind]) + 1, MaxInt);
  if Length(Data) < BravikCkeData[Result.Kind] then
    BadResponse(FunctionName, Format('event "%s" is cut short', [Result.Raw]));
  Result.Raw := FromPinpad(Copy(Raw, 1, Length(BravikCkeCodes[Result.Kind]) +
    BravikCkeData[Result.Kind]));
  case Result.Kind of
    ekKey: Result.Key := KeyOf(DigitsValue(Copy(Data, 1, BravikCkeData[ekKey]), 'the key',
      FunctionName), FunctionName);
    ekMagnetic:
      begin
        Tracks := ReadLayout(LayoutCheckEventMagnetic, Data, FunctionName);
        Result.Track1 := Measured(Tracks[CheckEventMagneticTrack1],
          Tracks[CheckEventMagneticTrack1Length], 'track 1', FunctionName);
        Result.Track2 := Measured(Tracks[CheckEventMagneticTrack2],
          Tracks[CheckEventMagneticTrack2Length], 'track 2', FunctionName);
        Result.Track3 := Measured(Tracks[CheckEventMagneticTrack3],
          Tracks[CheckEventMagneticTrack3Length], 'track 3', FunctionName);
      end;
  end;
end;

function Flag(Watched: Boolean; Watch: AnsiChar): RawByteString;
begin
  if Watched then
    Result := Watch
  else
    Result := '0';
end;

function TPinpad.CheckEvent(Sources: TBravikEventSources): TBravikEvent;
var
  Values: array[0..High(LayoutStartCheckEventV108)] of RawByteString;
  Input, Raw: RawByteString;
  Output: array[0..PP_CheckEvent_OutputSize - 1] of AnsiChar;
  Contactless: Boolean;
  Name: string;
begin
  Contactless := esContactless in Sources;
  if Contactless then
    Name := 'PP_StartCheckEventV108'
  else
    Name := 'PP_StartCheckEvent';
  Enter(Name);
  try
    if Sources = [] then
      Refuse(Name, 'nothing to wait for');
    if [esChip, esChipRemoval] <= Sources then
      Refuse(Name, 'the chip reader waits for a card or for its removal, not both');
    Values[StartCheckEventV108Keys] := Flag(esKeys in Sources, '1');
    Values[StartCheckEventV108Magnetic] := Flag(esMagnetic in Sources, '1');
    Values[StartCheckEventV108Chip] := Flag(esChip in Sources, '1');
    if esChipRemoval in Sources then
      Values[StartCheckEventV108Chip] := '2';
    Values[StartCheckEventV108Contactless] := Flag(Contactless, '1');
    if Contactless then
    begin
      Input := BuildLayout(LayoutStartCheckEventV108, Values, Name);
      Check(BV_StartCheckEventV108(FSession, PAnsiChar(Input)), Name, ckExchange);
    end
    else
    begin
      Input := BuildLayout(LayoutStartCheckEvent, Values, Name);
      Check(BV_StartCheckEvent(FSession, PAnsiChar(Input)), Name, ckExchange);
    end;
    { The output's length is not returned: the buffer starts as spaces, and the event's own
      length follows from its code. }
    FillChar(Output, SizeOf(Output), ' ');
    Check(WaitFor(Self, Name, PollEvent, Output), PollNames[PollEvent], ckExchange);
    SetString(Raw, Output, SizeOf(Output));
    Result := ParseEvent(Raw, PollNames[PollEvent]);
  finally
    Leave;
  end;
end;

function ParseCard(const Output: array of AnsiChar): TBravikCard;
const
  Name = 'PP_GetCard';
var
  Values: TBravikValues;
begin
  Result.Raw := FromPinpad(Answered(LayoutGetCard, Output, Name, Values));
  Result.CardType := DigitsValue(Values[GetCardCardType], 'the card type', Name);
  Result.LastChipReadStatus := FromPinpad(Values[GetCardLastChipReadStatus]);
  Result.ApplicationType := DigitsValue(Values[GetCardApplicationType],
    'the application type', Name);
  Result.Acquirer := DigitsValue(Values[GetCardAcquirer], 'the acquirer', Name);
  Result.RecordIndex := DigitsValue(Values[GetCardRecordIndex], 'the record index', Name);
  Result.Track1 := Measured(Values[GetCardTrack1], Values[GetCardTrack1Length], 'track 1', Name);
  Result.Track2 := Measured(Values[GetCardTrack2], Values[GetCardTrack2Length], 'track 2', Name);
  Result.Track3 := Measured(Values[GetCardTrack3], Values[GetCardTrack3Length], 'track 3', Name);
  Result.Pan := Measured(Values[GetCardPan], Values[GetCardPanLength], 'the PAN', Name);
  Result.PanSequenceNumber := FromPinpad(Values[GetCardPanSequenceNumber]);
  Result.ApplicationLabel := TrimmedFromPinpad(Values[GetCardApplicationLabel]);
  Result.ServiceCode := FromPinpad(Values[GetCardServiceCode]);
  Result.CardholderName := TrimmedFromPinpad(Values[GetCardCardholderName]);
  Result.Expiry := FromPinpad(Values[GetCardExpiry]);
  Result.ExternalNumber := Measured(Values[GetCardExternalNumber],
    Values[GetCardExternalNumberLength], 'the external number', Name);
  Result.Balance := FromPinpad(Values[GetCardBalance]);
  Result.CountryCode := FromPinpad(Values[GetCardCountryCode]);
  Result.AcquirerData := FromPinpad(Values[GetCardAcquirerData]);
end;

function TPinpad.WaitForCard(const Start: string): TBravikCard;
var
  Output: array[0..PP_GetCard_OutputSize - 1] of AnsiChar;
begin
  Check(WaitFor(Self, Start, PollCard, Output), PollNames[PollCard], ckExchange);
  Result := ParseCard(Output);
end;

function TPinpad.ReadCard(const Request: TBravikCardRequest): TBravikCard;
const
  Name = 'PP_StartGetCard';
var
  Values: array[0..High(LayoutStartGetCard)] of RawByteString;
  Input, Entries: RawByteString;
  Moment: TDateTime;
  I: Integer;
begin
  { Every argument is checked before anything is sent. }
  Values[StartGetCardAcquirer] := Digits(Request.Acquirer,
    LayoutStartGetCard[StartGetCardAcquirer].Size, 'the acquirer', Name);
  Values[StartGetCardApplicationType] := Digits(Request.ApplicationType,
    LayoutStartGetCard[StartGetCardApplicationType].Size, 'the application type', Name);
  Values[StartGetCardAmount] := Digits(Request.Amount,
    LayoutStartGetCard[StartGetCardAmount].Size, 'the amount', Name);
  Moment := Request.DateTime;
  if Moment = 0 then
    Moment := Now;
  Values[StartGetCardDate] := RawByteString(FormatDateTime('yymmdd', Moment));
  Values[StartGetCardTime] := RawByteString(FormatDateTime('hhnnss', Moment));
  Entries := '';
  for I := 0 to High(Request.Candidates) do
  begin
    if Length(Request.Candidates[I]) <> LayoutStartGetCard[StartGetCardEntry].Size then
      Refuse(Name, Format('candidate "%s" is not %d characters',
        [Request.Candidates[I], LayoutStartGetCard[StartGetCardEntry].Size]));
    Entries := Entries + AsciiText(Request.Candidates[I], Name);
  end;
  Values[StartGetCardEntries] := Entries;
  { '0' leaves out the contactless reader; '1' is not sent. }
  if Request.Contactless then
    Values[StartGetCardContactless] := '1'
  else
    Values[StartGetCardContactless] := '0';
  Values[StartGetCardTableVersion] := AsciiText(Request.TableVersion, Name);
  if Request.TableVersion <> '' then
    BuildLayout(LayoutStartGetCard, Values, Name);
  Enter(Name);
  try
    if Request.TableVersion = '' then
      Values[StartGetCardTableVersion] := RawByteString(GetTimeStamp(Request.Acquirer));
    { A Cancel while the version was read ends the read before its command is sent. }
    if FCancelRequested then
      raise EBravikCancelled.CreateFmt('%s: cancelled', [Name]);
    Input := BuildLayout(LayoutStartGetCard, Values, Name);
    Check(BV_StartGetCard(FSession, PAnsiChar(Input)), Name, ckExchange);
    try
      Result := WaitForCard(Name);
    except
      on E: EBravikPinpad do
      begin
        if (E.Code <> PP_STATUS_TABVERDIF) or E.ErrAnswer or (Request.Tables.Version = '') then
          raise;
        LoadTables(Request.Tables);
        { A Cancel during the load ends the read here, before it goes on. }
        if FCancelRequested then
          raise EBravikCancelled.CreateFmt('%s: cancelled', [Name]);
        Result := ResumeReadCard;
      end;
    end;
  finally
    Leave;
  end;
end;

function TPinpad.ResumeReadCard: TBravikCard;
begin
  Enter('PP_ResumeGetCard');
  try
    Check(BV_ResumeGetCard(FSession), 'PP_ResumeGetCard', ckExchange);
    Result := WaitForCard('PP_ResumeGetCard');
  finally
    Leave;
  end;
end;

procedure TPinpad.RemoveCard(const Message: string);
var
  Field: RawByteString;
begin
  Enter('PP_StartRemoveCard');
  try
    Field := MessageField(Message, 'PP_StartRemoveCard');
    Check(BV_StartRemoveCard(FSession, PAnsiChar(Field)), 'PP_StartRemoveCard', ckExchange);
    Check(WaitFor(Self, 'PP_StartRemoveCard', PollRemoveCard, nil), PollNames[PollRemoveCard], ckExchange);
  finally
    Leave;
  end;
end;

function TPinpad.GoOnChip(const Head, AcquirerData, Tags,
  OptionalTags: string): TBravikGoOnChip;
const
  Name = 'PP_StartGoOnChip';
var
  Input1: array[0..High(LayoutStartGoOnChip1)] of RawByteString;
  Input2: array[0..High(LayoutStartGoOnChip2)] of RawByteString;
  Input3: array[0..High(LayoutStartGoOnChip3)] of RawByteString;
  Text1, Text2, Text3: RawByteString;
  Output: array[0..PP_GoOnChip_OutputSize - 1] of AnsiChar;
  Values: TBravikValues;
begin
  Enter(Name);
  try
    Input1[StartGoOnChip1Head] := AsciiText(Head, Name);
    Input1[StartGoOnChip1DataA] := AsciiText(AcquirerData, Name);
    Input2[StartGoOnChip2DataB] := HexText(Tags, 'the tags', Name);
    Input3[StartGoOnChip3DataC] := HexText(OptionalTags, 'the optional tags', Name);
    Text1 := Within(BuildLayout(LayoutStartGoOnChip1, Input1, Name),
      PP_StartGoOnChip_Input1Max, Name);
    Text2 := Within(BuildLayout(LayoutStartGoOnChip2, Input2, Name),
      PP_StartGoOnChip_Input2Max, Name);
    Text3 := Within(BuildLayout(LayoutStartGoOnChip3, Input3, Name),
      PP_StartGoOnChip_Input3Max, Name);
    Check(BV_StartGoOnChip(FSession, PAnsiChar(Text1), PAnsiChar(Text2), PAnsiChar(Text3)), Name, ckExchange);
    Check(WaitFor(Self, Name, PollGoOnChip, Output), PollNames[PollGoOnChip], ckExchange);
    Result.Raw := FromPinpad(Answered(LayoutGoOnChip, Output, PollNames[PollGoOnChip], Values));
    Result.Head := FromPinpad(Values[GoOnChipHead]);
    Result.EmvData := FromPinpad(Values[GoOnChipDataC]);
    Result.AcquirerData := FromPinpad(Values[GoOnChipDataD]);
  finally
    Leave;
  end;
end;

function TPinpad.FinishChip(const Lead, IssuerData, AcquirerData,
  Tags: string): TBravikFinishChip;
const
  Name = 'PP_FinishChip';
var
  Input1: array[0..High(LayoutFinishChip1)] of RawByteString;
  Input2: array[0..High(LayoutFinishChip2)] of RawByteString;
  Text1, Text2: RawByteString;
  Output: array[0..PP_FinishChip_OutputSize - 1] of AnsiChar;
  Values: TBravikValues;
begin
  Enter(Name);
  try
    Input1[FinishChip1Lead] := AsciiText(Lead, Name);
    Input1[FinishChip1DataA] := HexText(IssuerData, 'the issuer data', Name);
    Input1[FinishChip1DataB] := AsciiText(AcquirerData, Name);
    Input2[FinishChip2DataC] := HexText(Tags, 'the tags', Name);
    Text1 := Within(BuildLayout(LayoutFinishChip1, Input1, Name), PP_FinishChip_Input1Max, Name);
    Text2 := Within(BuildLayout(LayoutFinishChip2, Input2, Name), PP_FinishChip_Input2Max, Name);
    Check(BV_FinishChip(FSession, PAnsiChar(Text1), PAnsiChar(Text2), Output), Name, ckExchange);
    Result.Raw := FromPinpad(Answered(LayoutFinishChip, Output, Name, Values));
    Result.Decision := FromPinpad(Values[FinishChipDecision]);
    Result.EmvData := FromPinpad(Values[FinishChipDataA]);
    Result.ScriptResults := FromPinpad(Values[FinishChipDataK]);
    Result.AcquirerData := FromPinpad(Values[FinishChipDataD]);
  finally
    Leave;
  end;
end;

function TPinpad.ChipDirect(Lead, Operation: Char; const Apdu: string): string;
const
  Name = 'PP_StartChipDirect';
var
  Values: array[0..High(LayoutStartChipDirect)] of RawByteString;
  Input: RawByteString;
  Output: array[0..PP_ChipDirect_OutputSize - 1] of AnsiChar;
  Answer: TBravikValues;
begin
  Enter(Name);
  try
    Values[StartChipDirectLead] := AsciiText(Lead, Name);
    Values[StartChipDirectOperation] := AsciiText(Operation, Name);
    if Operation = ChipDirectFixedOperation then
    begin
      if Length(Apdu) <> ChipDirectFixedData then
        Refuse(Name, Format('operation %s takes %d characters of data',
          [Operation, ChipDirectFixedData]));
      Values[StartChipDirectDataLength] := Digits(ChipDirectFixedCount,
        LayoutStartChipDirect[StartChipDirectDataLength].Size, 'the count', Name);
      Input := Values[StartChipDirectLead] + Values[StartChipDirectOperation] +
        Values[StartChipDirectDataLength] + AsciiText(Apdu, Name);
    end
    else
    begin
      Values[StartChipDirectData] := HexText(Apdu, 'the APDU', Name);
      Input := Within(BuildLayout(LayoutStartChipDirect, Values, Name),
        PP_StartChipDirect_InputMax, Name);
    end;
    Check(BV_StartChipDirect(FSession, PAnsiChar(Input)), Name, ckExchange);
    Check(WaitFor(Self, Name, PollChipDirect, Output), PollNames[PollChipDirect], ckExchange);
    Answered(LayoutChipDirect, Output, PollNames[PollChipDirect], Answer);
    Result := FromPinpad(Answer[ChipDirectData]);
  finally
    Leave;
  end;
end;

function TPinpad.GenericCommand(const Lead, Data: string): string;
const
  Name = 'PP_StartGenericCmd';
var
  Values: array[0..High(LayoutStartGenericCmd)] of RawByteString;
  Input: RawByteString;
  Output: array[0..PP_GenericCmd_OutputSize - 1] of AnsiChar;
  Answer: TBravikValues;
begin
  Enter(Name);
  try
    Values[StartGenericCmdLead] := AsciiText(Lead, Name);
    Values[StartGenericCmdData] := AsciiText(Data, Name);
    Input := Within(BuildLayout(LayoutStartGenericCmd, Values, Name),
      PP_StartGenericCmd_InputMax, Name);
    Check(BV_StartGenericCmd(FSession, PAnsiChar(Input)), Name, ckExchange);
    Check(WaitFor(Self, Name, PollGeneric, Output), PollNames[PollGeneric], ckExchange);
    Answered(LayoutGenericCmd, Output, PollNames[PollGeneric], Answer);
    Result := FromPinpad(Answer[GenericCmdData]);
  finally
    Leave;
  end;
end;

function BravikWaitsForPerson(const Code: string): Boolean;
var
  I: Integer;
begin
  for I := Low(BravikWaitingCommands) to High(BravikWaitingCommands) do
    if SameText(Code, BravikWaitingCommands[I]) then
      Exit(True);
  Result := False;
end;

function TPinpad.Execute(const Code: string;
  const Params: array of TBravikParam): TBravikResponse;
begin
  Result := Execute(Code, Params, BravikWaitsForPerson(Code));
end;

function TPinpad.Execute(const Code: string; const Params: array of TBravikParam;
  WaitForPerson: Boolean): TBravikResponse;
var
  CodeText: RawByteString;
  Message: array[0..PP_AbecsFinishExec_MessageSize - 1] of AnsiChar;
  Value: array[0..PP_AbecsLookResp_ValueMax - 1] of AnsiChar;
  I, Position, Identifier, Size, Status: Integer;
begin
  Enter('PP_AbecsStartCmd');
  try
    CodeText := AsciiText(UpperCase(Code), 'PP_AbecsStartCmd');
    if Length(CodeText) <> PP_AbecsStartCmd_CodeSize then
      Refuse('PP_AbecsStartCmd', Format('the code "%s" is not %d characters',
        [Code, PP_AbecsStartCmd_CodeSize]));
    for I := 0 to High(Params) do
      if Length(Params[I].Value) > PP_AbecsLookResp_ValueMax then
        Refuse('PP_AbecsSetParam', Format('parameter 0x%.4X is longer than %d bytes',
          [Params[I].Id, PP_AbecsLookResp_ValueMax]));
    Check(BV_AbecsStartCmd(FSession, PAnsiChar(CodeText)), 'PP_AbecsStartCmd', ckLocal);
    for I := 0 to High(Params) do
      Check(BV_AbecsSetParam(FSession, Params[I].Id, Length(Params[I].Value), PAnsiChar(Params[I].Value)),
        'PP_AbecsSetParam', ckLocal);
    if WaitForPerson then
    begin
        Check(BV_AbecsStartExec(FSession), 'PP_AbecsStartExec', ckExchange);
      Check(WaitFor(Self, 'PP_AbecsStartExec', PollAbecs, Message), PollNames[PollAbecs], ckExchange);
    end
    else
      Check(BV_AbecsExecNBlk(FSession), 'PP_AbecsExecNBlk', ckExchange);
    { Every record of every block, by position, until there is none. }
    Result.Params := nil;
    Position := 0;
    repeat
      Status := BV_AbecsLookResp(FSession, Position, SizeOf(Value), @Identifier, @Size, @Value);
      if Status = PP_ERR_NOPARAM then
        Break;
      Check(Status, 'PP_AbecsLookResp', ckLocal);
      SetLength(Result.Params, Position + 1);
      Result.Params[Position].Id := Identifier;
      SetString(Result.Params[Position].Value, PAnsiChar(@Value[0]), Size);
      Inc(Position);
    until False;
  finally
    Leave;
  end;
end;

end.
