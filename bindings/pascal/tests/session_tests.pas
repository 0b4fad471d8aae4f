// SPDX-License-Identifier: MIT
{ TPinpad against pinpad-sim, on both of its profiles: what reaches the PIN pad (read back
  from the simulator's trace), what comes back, the waits and their cancellation, and whose
  code an error carries. }
unit session_tests;

{$IFNDEF UNICODE}
  {$MODE DELPHI}
{$ENDIF}
{$H+}
{$CODEPAGE UTF8}

interface

uses
  Classes, SysUtils, DateUtils, Process, BaseUnix, fpcunit, testregistry, Bravik,
  simulator_fixture;

type
  { What both profiles do. }
  TProfileTests = class(TSimulatorTest)
  protected
    function SerialNumber: string; virtual; abstract;
    function TakesSecureSessions: Boolean; virtual; abstract;
    procedure StopOnMessage(Sender: TObject; const Message: string);
    procedure CollectStrayByte(Sender: TObject; StrayByte: Byte);
  published
    procedure OpenReadsTheIdentityAndCloseShowsItsMessage;
    procedure SecureOpenIsSecureWhereThePinpadTakesIt;
    procedure DisplayTextsReachThePinpadAsFixedFields;
    procedure ATextThePinpadCannotShowSendsNothing;
    procedure CardReadReportsTheCardAndThePinpadsMessages;
    procedure PinEntryGivesTheBlockOfThePinTyped;
    procedure ACancelFromAnotherThreadEndsTheWait;
    procedure AFailingMessageHandlerLeavesNothingPending;
    procedure WaitsRestBetweenPolls;
    procedure BytesOutsideAnswersReachOnStrayByte;
    procedure CheckEventReportsKeysCardsAndTheirRemoval;
    procedure AnErrorFromThePinpadIsEBravikPinpad;
    procedure AnErrorFromTheLibraryIsEBravikLibrary;
    procedure TablesLoadInBatchesAndACardReadGoesOnAfterThem;
    procedure ChipStepsAndTheGenericCommandReadTheirAnswers;
    procedure KeyCommandsAnswerWhatThePinpadComputes;
    procedure ASessionOpensOnTheCallersOwnDevice;
    procedure TheExampleTakesEveryStep;
    procedure TwoPinpadsAtOnceAreIndependent;
    procedure ACallWhileAnotherThreadWaitsIsBusy;
    procedure ACloseFromAnotherThreadEndsTheWait;
    procedure ACancelBeforeTheWaitBeginsEndsTheCall;
    procedure TappedCardsOfBothKinds;
    procedure AShortWorkingKeyIsRefused;
    procedure OrdinalIndicatorsAreFolded;
  end;

  TClassicTests = class(TProfileTests)
  protected
    function Profile: string; override;
    function SerialNumber: string; override;
    function TakesSecureSessions: Boolean; override;
  published
    procedure Abecs2CommandsAreRefusedWithErr;
  end;

  TAbecs2Tests = class(TProfileTests)
  protected
    function Profile: string; override;
    function SerialNumber: string; override;
    function TakesSecureSessions: Boolean; override;
  published
    procedure ExecuteGixListsEveryRecord;
    procedure ExecuteMnuWaitsForThePersonsChoice;
    procedure ASecureSessionWorksOverTcp;
    procedure AGeneratedKeyPairOpensASecureSession;
  end;

implementation

const
  WorkingKey = 'A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5';
  Pan = '1111111111111111111';
  CardPan = '4761739001010010';

type
  ETestStop = class(Exception);

  { Cancels a pinpad's wait after a pause, from its own thread. }
  TCanceller = class(TThread)
  private
    FPinpad: TPinpad;
    FPauseMs: Integer;
  protected
    procedure Execute; override;
  public
    constructor Create(Pinpad: TPinpad; PauseMs: Integer);
  end;

constructor TCanceller.Create(Pinpad: TPinpad; PauseMs: Integer);
begin
  FPinpad := Pinpad;
  FPauseMs := PauseMs;
  inherited Create(False);
end;

procedure TCanceller.Execute;
begin
  Sleep(FPauseMs);
  FPinpad.Cancel;
end;

function PinEntry(const Message: string): TBravikPinRequest;
begin
  Result := PinRequest(Pan, 12, WorkingKey);
  Result.Message := Message;
end;

function ChipCardRequest: TBravikCardRequest;
begin
  { Without the contactless reader the simulated person inserts a chip card. }
  Result := CardRequest(1000);
  Result.Contactless := False;
end;

{ ---- TProfileTests ---- }

procedure TProfileTests.StopOnMessage(Sender: TObject; const Message: string);
begin
  raise ETestStop.Create('the host stops at the first message');
end;

procedure TProfileTests.CollectStrayByte(Sender: TObject; StrayByte: Byte);
begin
  Messages.Add(IntToHex(StrayByte, 2));
end;

procedure TProfileTests.OpenReadsTheIdentityAndCloseShowsItsMessage;
var
  Info: TBravikInfo;
begin
  Start;
  Pinpad.Open('7');
  AssertTrue(Pinpad.IsOpen);
  Info := Pinpad.GetInfo;
  AssertEquals('BRAVIK SIMULADOR', Info.Manufacturer);
  AssertEquals(SerialNumber, Info.SerialNumber);
  Pinpad.Close('ATE'#10'LOGO');
  AssertFalse(Pinpad.IsOpen);
  AssertEquals('ATE             LOGO            ', Sim.LastReceived('CLO'));
  Pinpad.Close('AGAIN');
  AssertEquals('a closed session is not closed again', 1, Sim.ReceivedCount('CLO'));
end;

procedure TProfileTests.SecureOpenIsSecureWhereThePinpadTakesIt;
begin
  Start;
  AssertEquals(TakesSecureSessions, Pinpad.OpenSecure('07', DemoKeys));
  AssertEquals(TakesSecureSessions, Pinpad.IsSecure);
  AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
  AssertEquals('GIN enciphered', TakesSecureSessions, Pos('RX [enciphered] GIN', Sim.Trace) > 0);
end;

procedure TProfileTests.DisplayTextsReachThePinpadAsFixedFields;
const
  Texts: array[0..5, 0..1] of string = (
    ('OLA', 'OLA                             '),
    ('0123456789ABCDEF0123456789ABCDEF-cut', '0123456789ABCDEF0123456789ABCDEF'),
    ('Olá, João! Ação', 'Ola, Joao! Acao                 '),
    ('PAGAMENTO'#10'R$ 10,00', 'PAGAMENTO       R$ 10,00        '),
    ('UMA LINHA LONGA DEMAIS'#13#10'SEGUNDA', 'UMA LINHA LONGA SEGUNDA         '),
    (#10'SO A SEGUNDA', '                SO A SEGUNDA    '));
var
  I: Integer;
begin
  Start;
  Pinpad.Open('07');
  for I := Low(Texts) to High(Texts) do
  begin
    Pinpad.Display(Texts[I, 0]);
    AssertEquals(Texts[I, 0], Texts[I, 1], Sim.LastReceived('DSP'));
  end;
  Pinpad.Display('VALOR', 'Crédito à vista, R$ 1,00');
  AssertEquals('two lines', 'VALOR           Credito a vista,', Sim.LastReceived('DSP'));
  Pinpad.DisplayEx('LINHA 1'#10'Ação');
  AssertEquals('012LINHA 1\x0DAcao', Sim.LastReceived('DEX'));
end;

procedure TProfileTests.ATextThePinpadCannotShowSendsNothing;
const
  Refused: array[0..2] of string = ('Preço: 5€', 'A'#10'B'#10'C', 'TAB'#9);
var
  I: Integer;
begin
  Start;
  Pinpad.Open('07');
  for I := Low(Refused) to High(Refused) do
    try
      Pinpad.Display(Refused[I]);
      Fail(Format('"%s" was shown', [Refused[I]]));
    except
      on E: EBravikLibrary do
        AssertEquals(Refused[I], PP_ERR_INVPARM, E.Code);
    end;
  AssertEquals(0, Sim.ReceivedCount('DSP'));
  Pinpad.Display('OK');
  AssertEquals(1, Sim.ReceivedCount('DSP'));
end;

procedure TProfileTests.CardReadReportsTheCardAndThePinpadsMessages;
var
  Card: TBravikCard;
begin
  Start(['--preload-tables'], ['100 swipe']);
  Pinpad.Open('07');
  Card := Pinpad.ReadCard(CardRequest(1234));
  AssertEquals('magnetic', 0, Card.CardType);
  AssertEquals(CardPan, Card.Pan);
  AssertEquals('SIMULADOR/CARTAO', Card.CardholderName);
  AssertEquals('301231', Card.Expiry);
  AssertEquals('201', Card.ServiceCode);
  AssertEquals('CREDITO SIMULADO', Card.ApplicationLabel);
  AssertEquals('B4761739001010010^SIMULADOR/CARTAO^30122011143804400000000', Card.Track1);
  AssertEquals('4761739001010010=30122011143804400000', Card.Track2);
  AssertEquals('', Card.Track3);
  AssertEquals('the answer as the PIN pad sent it', 342, Length(Card.Raw));
  AssertTrue('the PIN pad''s prompt', Messages.Count > 0);
  { The display's lines, without their padding. }
  AssertTrue(Messages[0], (Pos(#10, Messages[0]) >= 2) and (Pos(#10, Messages[0]) <= 17));
  AssertTrue(Messages[0], Messages[0] = TrimRight(Messages[0]));
  AssertTrue(Messages[0], Pos('INSIRA', Messages[0]) > 0);
  { acquirer 00, application type 99, the amount in 12 digits }
  AssertEquals('0099000000001234', Copy(Sim.LastReceived('GCR'), 1, 16));

  Card := Pinpad.ReadCard(ChipCardRequest);
  AssertEquals('chip', 3, Card.CardType);
  AssertEquals(CardPan, Card.Pan);
  Pinpad.RemoveCard('RETIRE O CARTAO');
  AssertEquals('RETIRE O CARTAO                 ', Sim.LastReceived('RMC'));
end;

procedure TProfileTests.PinEntryGivesTheBlockOfThePinTyped;
var
  Pin: TBravikPin;
begin
  Start;
  Pinpad.Open('07');
  { The simulated person types the digits the message shows. }
  Pin := Pinpad.GetPin(PinEntry('DIGITE A SENHA: (604917)'));
  AssertEquals(SimulatedAnswer('--calc-pinblock', '1:12:' + WorkingKey + ':' + Pan + ':604917'), Pin.PinBlock);
  { method, slot, working key, PAN length and PAN, one entry of 4 to 12 digits }
  AssertEquals('112' + WorkingKey + '19' + Pan + '1' + '0412' + 'DIGITE A SENHA: (604917)        ',
    Sim.LastReceived('GPN'));
end;

procedure TProfileTests.ACancelFromAnotherThreadEndsTheWait;
var
  Canceller: TCanceller;
  Began: TDateTime;
begin
  Start(['--operator', 'passive']);
  Pinpad.Open('07');
  Canceller := TCanceller.Create(Pinpad, 300);
  Began := Now;
  try
    try
      Pinpad.ReadKey;
      Fail('the wait was not cancelled');
    except
      on EBravikCancelled do
        ;
    end;
  finally
    Canceller.WaitFor;
    Canceller.Free;
  end;
  AssertTrue('ended after the cancel', MilliSecondsBetween(Now, Began) >= 250);
  AssertTrue('and soon after it', MilliSecondsBetween(Now, Began) < 5000);
  { Nothing is pending: the session goes on. }
  Pinpad.Display('DEPOIS');
  AssertEquals('DEPOIS                          ', Sim.LastReceived('DSP'));
end;

procedure TProfileTests.AFailingMessageHandlerLeavesNothingPending;
begin
  Start(['--preload-tables']);
  Pinpad.Open('07');
  Pinpad.OnNotify := StopOnMessage;
  try
    Pinpad.ReadCard(ChipCardRequest);
    Fail('the handler''s exception was lost');
  except
    on ETestStop do
      ;
  end;
  AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
end;

procedure TProfileTests.WaitsRestBetweenPolls;
var
  Cpu: Int64;
  Began: TDateTime;
begin
  Start([], ['700 key F2']);
  Pinpad.Open('07');
  Cpu := CpuMilliseconds;
  Began := Now;
  AssertTrue(Pinpad.ReadKey = bkF2);
  AssertTrue('the key came after 700 ms', MilliSecondsBetween(Now, Began) >= 600);
  { A loop without a pause would take a whole core for those 700 ms. }
  AssertTrue(Format('%d ms of CPU', [CpuMilliseconds - Cpu]), CpuMilliseconds - Cpu < 150);
end;

procedure TProfileTests.BytesOutsideAnswersReachOnStrayByte;
begin
  Start(['--stray-bytes', '41FF']);
  Pinpad.Open('07');
  Pinpad.OnStrayByte := CollectStrayByte;
  AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
  AssertEquals('the bytes before the answer', '41,FF', Messages.CommaText);
  Pinpad.OnStrayByte := nil;
  Pinpad.GetInfo;
  AssertEquals('none once the handler is gone', 2, Messages.Count);
end;

procedure TProfileTests.CheckEventReportsKeysCardsAndTheirRemoval;
var
  Event: TBravikEvent;
begin
  Start(['--contactless', 'yes'], ['50 key CANCEL', '50 swipe', '50 insert', '50 remove',
    '50 tap']);
  Pinpad.Open('07');
  Event := Pinpad.CheckEvent([esKeys, esMagnetic, esChip]);
  AssertTrue('a key', Event.Kind = ekKey);
  AssertTrue('CANCEL', Event.Key = bkCancel);
  AssertEquals('111', Sim.LastReceived('CKE'));
  Event := Pinpad.CheckEvent([esMagnetic]);
  AssertTrue('a swipe', Event.Kind = ekMagnetic);
  AssertEquals('4761739001010010=30122011143804400000', Event.Track2);
  AssertEquals(226, Length(Event.Raw));
  AssertTrue('inserted', Pinpad.CheckEvent([esChip]).Kind = ekChipPresent);
  AssertTrue('removed', Pinpad.CheckEvent([esChipRemoval]).Kind = ekChipAbsent);
  AssertEquals('the removal watched', '002', Sim.LastReceived('CKE'));
  AssertTrue('tapped', Pinpad.CheckEvent([esContactless]).Kind = ekContactlessDetected);
  AssertEquals('the contactless reader takes the longer selection', '0001',
    Sim.LastReceived('CKE'));
end;

procedure TProfileTests.AnErrorFromThePinpadIsEBravikPinpad;
var
  Request: TBravikPinRequest;
begin
  Start(['--err', 'DSP:40']);
  Pinpad.Open('07');
  Request := PinEntry('DIGITE A SENHA');
  Request.MasterKeyIndex := 99;
  try
    Pinpad.GetPin(Request);
    Fail('a PIN under a key that is not there');
  except
    on E: EBravikPinpad do
    begin
      AssertEquals(PP_STATUS_ERRKEY, E.Code);
      AssertFalse(E.ErrAnswer);
      AssertTrue(E.Source = bsPinpad);
      AssertEquals('PP_GetPIN', E.FunctionName);
    end;
  end;
  { The binding checks what the library would refuse, so an 11 comes from the PIN pad. }
  Request := PinEntry('DIGITE A SENHA');
  Request.MaxDigits := 13;
  try
    Pinpad.GetPin(Request);
    Fail('a PIN of 13 digits');
  except
    on E: EBravikPinpad do
      AssertEquals(PP_STATUS_INVPARM, E.Code);
  end;
  try
    Pinpad.Display('OLA');
    Fail('the PIN pad answered ERR');
  except
    on E: EBravikPinpad do
    begin
      AssertEquals(40, E.Code);
      AssertTrue(E.ErrAnswer);
      AssertEquals(1040, E.ReturnValue);
      AssertEquals('INTERR', E.Name);
    end;
  end;
  AssertEquals('REDE SIMULADA 03', Pinpad.GetNetwork(3).Name);
  AssertEquals('01', Pinpad.GetNetwork(3).Sams);
end;

procedure TProfileTests.AnErrorFromTheLibraryIsEBravikLibrary;
begin
  Start;
  WriteSettings('COM42=' + Sim.Folder + '/no-such-device' + LineEnding);
  try
    Pinpad.Display('OLA');
    Fail('shown without a session');
  except
    on E: EBravikLibrary do
      AssertEquals(PP_ERR_NOTOPEN, E.Code);
  end;
  try
    Pinpad.Open('42');
    Fail('opened a port without a device');
  except
    on E: EBravikLibrary do
    begin
      AssertEquals(PP_ERR_PORTOPEN, E.Code);
      AssertEquals('PP_ERR_PORTOPEN', E.Name);
      AssertTrue(E.Source = bsLibrary);
    end;
  end;
  AssertFalse(Pinpad.IsOpen);
  Pinpad.Open('07');
  AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
end;

{ An AID record of the simulated card's application: length 284, table kind, acquirer, record
  index, the AID's length and the AID (padded), application type and label, then terminal
  parameters of Fill. }
function AidRecord(Acquirer, Index: Integer; Fill: Char): string;
begin
  Result := Format('2841%.2d%.2d07', [Acquirer, Index]) + 'A0000000041010' +
    StringOfChar('0', 18) + '01' + 'CREDITO         ' + StringOfChar(Fill, 224);
end;

procedure TProfileTests.TablesLoadInBatchesAndACardReadGoesOnAfterThem;
var
  Records: array of string;
  Request: TBravikCardRequest;
  I: Integer;
begin
  Start;
  Pinpad.Open('07');
  { Twelve AID records of 284 characters: three fit in one command. }
  SetLength(Records, 12);
  for I := 0 to High(Records) do
    Records[I] := AidRecord(1 + I mod 2, I + 1, Chr(65 + I));
  Pinpad.LoadTables(0, '0000000200', Records);
  AssertEquals('000000000200', Sim.LastReceived('TLI'));
  AssertEquals(4, Sim.ReceivedCount('TLR'));
  AssertEquals('03' + Records[9], Copy(Sim.LastReceived('TLR'), 1, 286));
  AssertEquals(1, Sim.ReceivedCount('TLE'));
  AssertEquals('0000000200', Pinpad.GetTimeStamp);

  { Tables older than the read asks for are loaded, and the read goes on. }
  Request := ChipCardRequest;
  Request.TableVersion := '0000000300';
  Request.Tables.Version := '0000000300';
  SetLength(Request.Tables.Records, 1);
  Request.Tables.Records[0] := AidRecord(1, 1, '0');
  AssertEquals(3, Pinpad.ReadCard(Request).CardType);
  AssertEquals(2, Sim.ReceivedCount('TLE'));
  AssertEquals('the read and its resumption', 2, Sim.ReceivedCount('GCR'));

  try
    Pinpad.LoadTables(0, '0000000400', ['ABC']);
    Fail('a record without its length was taken');
  except
    on E: EBravikLibrary do
      AssertEquals(PP_ERR_INVPARM, E.Code);
  end;
  AssertEquals('nothing of that load was sent', 2, Sim.ReceivedCount('TLI'));
end;

procedure TProfileTests.ChipStepsAndTheGenericCommandReadTheirAnswers;
var
  Online: TBravikGoOnChip;
  Finish: TBravikFinishChip;
begin
  Start(['--preload-tables']);
  Pinpad.Open('07');
  AssertEquals(3, Pinpad.ReadCard(ChipCardRequest).CardType);
  Online := Pinpad.GoOnChip(StringOfChar('0', 83), '', '9F27', '');
  AssertEquals('2', Copy(Online.Head, 1, 1));
  AssertEquals(42, Length(Online.Head));
  AssertEquals('9F270180', Copy(Online.EmvData, 1, 8));
  AssertEquals(40, Length(Online.EmvData));
  AssertEquals('', Online.AcquirerData);
  AssertEquals(StringOfChar('0', 83) + '000', Sim.LastReceived('GOC', 0));
  AssertEquals('the tags'' count in bytes', '0029F27', Sim.LastReceived('GOC', 1));
  AssertEquals('000', Sim.LastReceived('GOC', 2));
  Finish := Pinpad.FinishChip('0000', '', '', '9F27');
  AssertEquals('0', Finish.Decision);
  AssertEquals('9F270140', Finish.EmvData);
  AssertEquals('', Finish.ScriptResults);
  AssertEquals('0004' + '9F270140' + '00' + '000', Finish.Raw);

  AssertEquals('the card''s answer to reset', '3B6500002063CB6A00',
    Pinpad.ChipDirect('0', '1', ''));
  AssertEquals('the status word', '9000', Pinpad.ChipDirect('0', '2', '00A40400'));
  AssertEquals('02' + '004' + '00A40400', Sim.LastReceived('CHP'));
  AssertEquals('9000', Pinpad.ChipDirect('0', '3', StringOfChar('1', 41)));
  AssertEquals('03' + '004' + StringOfChar('1', 41), Sim.LastReceived('CHP'));
  AssertEquals('echoed', 'ECO', Pinpad.GenericCommand('00', 'ECO'));
end;

procedure TProfileTests.KeyCommandsAnswerWhatThePinpadComputes;
begin
  Start;
  Pinpad.Open('07');
  { A single-DES working key of 16 digits fills the first half of its field. }
  AssertEquals(SimulatedAnswer('--calc-enb', '0:08:5A5A5A5A5A5A5A5A0000000000000000:' +
    '3030303030303030'), Pinpad.EncryptBuffer('0', 8, '5A5A5A5A5A5A5A5A', '3030303030303030'));
  AssertEquals('FFFF0222000012E00001', Pinpad.GetDukpt('3', 12));
  AssertEquals(256, Length(Pinpad.DefineWorkingKey('2', StringOfChar('0', 263))));
  AssertEquals('', Pinpad.DefineWorkingKey('1', StringOfChar('0', 36)));
  Pinpad.ChangeParameter('01AB');
  AssertEquals('0201AB', Sim.LastReceived('CNG'));
  Pinpad.LoadKey(StringOfChar('1', 56));
  AssertEquals(StringOfChar('1', 56), Sim.LastReceived('KLD'));
  try
    Pinpad.SendCommand('XYZ', 'DADOS');
    Fail('a code the PIN pad does not know');
  except
    on E: EBravikPinpad do
    begin
      AssertEquals(PP_STATUS_INVCALL, E.Code);
      AssertTrue(E.ErrAnswer);
    end;
  end;
  AssertEquals('DADOS', Sim.LastReceived('XYZ'));
end;

procedure TProfileTests.ASessionOpensOnTheCallersOwnDevice;
var
  Device: cint;
begin
  Start;
  Device := FpOpen(PAnsiChar(AnsiString(Sim.Folder + '/pinpad')), O_RDWR or O_NOCTTY, 0);
  AssertTrue('the pseudo-terminal opens', Device >= 0);
  try
    Pinpad.OpenHandle(Device);
    AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
    Pinpad.Close('');
  finally
    FpClose(Device);
  end;
end;

procedure TProfileTests.TheExampleTakesEveryStep;
var
  Example: TProcess;
  Output: TStringList;
  I: Integer;
  Text: string;
begin
  Start(['--preload-tables']);  { the example reads a card }
  Example := TProcess.Create(nil);
  Output := TStringList.Create;
  try
    Example.Executable := Environment('PASCAL_EXAMPLE');
    Example.Parameters.AddStrings(['07', Environment('DEMO_KEYS')]);
    for I := 0 to GetEnvironmentVariableCount - 1 do
      if Pos('BRAVIK_INI=', GetEnvironmentString(I)) <> 1 then
        Example.Environment.Add(GetEnvironmentString(I));
    Example.Environment.Add('BRAVIK_INI=' + Sim.Folder + '/bravik.ini');
    Example.Options := [poUsePipes, poStderrToOutPut, poWaitOnExit];
    Example.Execute;
    Output.LoadFromStream(Example.Output);
    Text := Output.Text;
    AssertEquals(Text, 0, Example.ExitStatus);
  finally
    Example.Free;
    Output.Free;
  end;
  if TakesSecureSessions then
    AssertTrue(Text, Pos('session            secure (AES-128)', Text) > 0)
  else
    AssertTrue(Text, Pos('session            plain', Text) > 0);
  AssertTrue(Text, Pos('serial number      ' + SerialNumber, Text) > 0);
  AssertTrue(Text, Pos('PIN block          ' + SimulatedAnswer('--calc-pinblock', '1:12:' + WorkingKey + ':' +
    Pan + ':1234'), Text) > 0);
  AssertTrue(Text, Pos('card type          03', Text) > 0);
  AssertEquals(Text, TakesSecureSessions, Pos('parameter 0x8003   SIMPAD-200', Text) > 0);
  AssertTrue(Text, Pos('all steps worked', Text) > 0);
end;

type
  { Runs one call of a pinpad on a thread of its own, keeping what it raised. }
  TCall = (callReadKey, callReadCard);
  TCaller = class(TThread)
  private
    FPinpad: TPinpad;
    FCall: TCall;
  protected
    procedure Execute; override;
  public
    Raised: ExceptClass;
    RaisedCode: Integer;
    constructor Create(Pinpad: TPinpad; Call: TCall);
  end;

constructor TCaller.Create(Pinpad: TPinpad; Call: TCall);
begin
  FPinpad := Pinpad;
  FCall := Call;
  inherited Create(False);
end;

procedure TCaller.Execute;
begin
  try
    case FCall of
      callReadKey: FPinpad.ReadKey;
      callReadCard: FPinpad.ReadCard(CardRequest(100));
    end;
  except
    on E: Exception do
    begin
      Raised := ExceptClass(E.ClassType);
      if E is EBravik then
        RaisedCode := EBravik(E).Code;
    end;
  end;
end;

{ Waits until the simulator received Code. }
procedure AwaitCommand(Sim: TSimulator; const Code: string);
var
  Deadline: TDateTime;
begin
  Deadline := Now + 5 / SecsPerDay;
  while (Sim.ReceivedCount(Code) = 0) and (Now < Deadline) do
    Sleep(10);
  if Sim.ReceivedCount(Code) = 0 then
    raise Exception.CreateFmt('%s never came', [Code]);
end;

procedure TProfileTests.TwoPinpadsAtOnceAreIndependent;
var
  Other: TSimulator;
  Second: TPinpad;
begin
  Start;
  Other := TSimulator.Create(['--profile', Profile, '--tcp', '0'], []);
  Second := TPinpad.Create;
  try
    Pinpad.Open(Sim.Folder + '/pinpad');
    Second.Open(Other.Where);
    Pinpad.Display('PRIMEIRO');
    Second.Display('SEGUNDO');
    Other.Stop;
    try
      Second.Display('JA FOI');
      Fail('a PIN pad that is gone answered');
    except
      on E: EBravikLibrary do
        AssertEquals(PP_ERR_COMM, E.Code);
    end;
    Pinpad.Display('AINDA AQUI');
    AssertEquals('AINDA AQUI                      ', Sim.LastReceived('DSP'));
    AssertEquals('one PIN pad''s commands only', 0, Pos('SEGUNDO', Sim.Trace));
  finally
    Second.Free;
    Other.Free;
  end;
end;

procedure TProfileTests.ACallWhileAnotherThreadWaitsIsBusy;
var
  Caller: TCaller;
  Began: TDateTime;
begin
  Start(['--operator', 'passive', '--preload-tables']);
  Pinpad.Open('07');
  Caller := TCaller.Create(Pinpad, callReadCard);
  try
    AwaitCommand(Sim, 'GCR');
    Began := Now;
    try
      Pinpad.GetInfo;
      Fail('a call while another thread waits was taken');
    except
      on E: EBravikBusy do
      begin
        AssertEquals(PP_ERR_BUSY, E.Code);
        AssertTrue('the library''s code, not a status', E.Source = bsLibrary);
      end;
    end;
    AssertTrue('refused at once', MilliSecondsBetween(Now, Began) < 500);
    AssertEquals('nothing was sent', 0, Sim.ReceivedCount('GIN'));
    Pinpad.Cancel;
  finally
    Caller.WaitFor;
    AssertTrue(Caller.Raised = EBravikCancelled);
    Caller.Free;
  end;
  AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
end;

procedure TProfileTests.ACloseFromAnotherThreadEndsTheWait;
var
  Caller: TCaller;
begin
  Start(['--operator', 'passive']);
  Pinpad.Open('07');
  Caller := TCaller.Create(Pinpad, callReadKey);
  try
    AwaitCommand(Sim, 'GKY');
    Pinpad.Close('FECHADO');
  finally
    Caller.WaitFor;
    AssertTrue(Caller.Raised = EBravikLibrary);
    AssertEquals(PP_ERR_CLOSED, Caller.RaisedCode);
    Caller.Free;
  end;
  AssertFalse(Pinpad.IsOpen);
  AssertEquals('FECHADO                         ', Sim.LastReceived('CLO'));
  AssertTrue('the PIN pad dropped the command', Pos('CAN: EOT, GKY aborted', Sim.Trace) > 0);
end;

procedure TProfileTests.ACancelBeforeTheWaitBeginsEndsTheCall;
var
  Caller: TCaller;
begin
  Start(['--late', 'GTS:800', '--preload-tables']);
  Pinpad.Open('07');
  Caller := TCaller.Create(Pinpad, callReadCard);
  try
    AwaitCommand(Sim, 'GTS');
    Pinpad.Cancel;
  finally
    Caller.WaitFor;
    AssertTrue(Caller.Raised = EBravikCancelled);
    Caller.Free;
  end;
  AssertEquals('the read never began', 0, Sim.ReceivedCount('GCR'));
  Pinpad.Cancel;  { nothing is in progress: forgotten }
  Pinpad.Display('SEGUE');
  AssertEquals('SEGUE                           ', Sim.LastReceived('DSP'));
end;

procedure TProfileTests.TappedCardsOfBothKinds;
begin
  Start(['--preload-tables', '--contactless', 'yes'], ['100 tap', '100 tap stripe']);
  Pinpad.Open('07');
  AssertEquals('a contactless chip card', PP_CARD_CONTACTLESS_CHIP,
    Pinpad.ReadCard(CardRequest(100)).CardType);
  AssertEquals('a contactless card read as a stripe', PP_CARD_CONTACTLESS_MAGNETIC_STRIPE,
    Pinpad.ReadCard(CardRequest(100)).CardType);
end;

procedure TProfileTests.AShortWorkingKeyIsRefused;
begin
  Start;
  Pinpad.Open('07');
  try
    Pinpad.GetPin(PinRequest(Pan, 12, 'A5'));
    Fail('a working key of 2 digits was sent');
  except
    on E: EBravikLibrary do
      AssertEquals(PP_ERR_INVPARM, E.Code);
  end;
  AssertEquals(0, Sim.ReceivedCount('GPN'));
end;

procedure TProfileTests.OrdinalIndicatorsAreFolded;
begin
  Start;
  Pinpad.Open('07');
  Pinpad.Display('Nº 123'#10'1ª VIA');
  AssertEquals('No 123          1a VIA          ', Sim.LastReceived('DSP'));
end;

{ ---- TClassicTests ---- }

function TClassicTests.Profile: string;
begin
  Result := 'classic';
end;

function TClassicTests.SerialNumber: string;
begin
  Result := 'SIM100000001';
end;

function TClassicTests.TakesSecureSessions: Boolean;
begin
  Result := False;
end;

procedure TClassicTests.Abecs2CommandsAreRefusedWithErr;
begin
  Start;
  Pinpad.Open('07');
  try
    Pinpad.Execute('GIX', []);
    Fail('a classic PIN pad answered GIX');
  except
    on E: EBravikPinpad do
    begin
      AssertEquals(PP_STATUS_INVCALL, E.Code);
      AssertTrue(E.ErrAnswer);
    end;
  end;
  AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
end;

{ ---- TAbecs2Tests ---- }

function TAbecs2Tests.Profile: string;
begin
  Result := 'abecs2';
end;

function TAbecs2Tests.SerialNumber: string;
begin
  Result := 'SIM200000001';
end;

function TAbecs2Tests.TakesSecureSessions: Boolean;
begin
  Result := True;
end;

procedure TAbecs2Tests.ExecuteGixListsEveryRecord;
var
  Answer: TBravikResponse;
begin
  Start;
  Pinpad.OpenSecure('07', DemoKeys);
  Answer := Pinpad.Execute('GIX', []);
  { 0x8001-0x800A, the contactless kernels 0x8010-0x8014 and the display 0x8020-0x8022 }
  AssertEquals(18, Answer.Count);
  AssertEquals($8001, Answer.Params[0].Id);
  AssertEquals($8022, Answer.Params[17].Id);
  AssertEquals('SIMPAD-200', string(Answer.Value($8003)));
  AssertEquals('SIM200000001', string(Answer.Value($8001)));
  { A list of identifiers limits the answer to them. }
  Answer := Pinpad.Execute('gix', [BravikParam($0001, #$80#$03#$80#$01)]);
  AssertEquals(2, Answer.Count);
  AssertTrue(Answer.Has($8003) and Answer.Has($8001) and not Answer.Has($8004));
  try
    Answer.Value($8004);
    Fail('a record that is not there was found');
  except
    on E: EBravikLibrary do
      AssertEquals(PP_ERR_NOPARAM, E.Code);
  end;
end;

procedure TAbecs2Tests.ExecuteMnuWaitsForThePersonsChoice;
var
  Answer: TBravikResponse;
begin
  Start;
  Pinpad.OpenSecure('07', DemoKeys);
  { The simulated person picks the option the title names. }
  Answer := Pinpad.Execute('MNU', [BravikTextParam($001B, 'Escolha'#10'a Opção: 03'),
    BravikTextParam($0020, 'CRÉDITO'), BravikTextParam($0020, 'DÉBITO'),
    BravikTextParam($0020, 'VOUCHER'), BravikParam($000C, #30)]);
  AssertEquals('03', string(Answer.Value($804D)));
  AssertTrue('the menu''s title came as a message', Messages.Count > 0);
  AssertEquals('Escolha'#10'a Opcao: 03', Messages[0]);
end;

procedure TAbecs2Tests.ASecureSessionWorksOverTcp;
begin
  Start(['--tcp', '0']);
  AssertTrue(Pinpad.OpenSecure('00', DemoKeys));
  AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
  Pinpad.Close('TCP');
  AssertEquals('TCP                             ', Sim.LastReceived('CLO'));
end;

procedure TAbecs2Tests.AGeneratedKeyPairOpensASecureSession;
var
  Pair, Other: TBravikKeyPair;
begin
  Pair := BravikGenerateKeyPair;
  { mode 0, 256 bytes of modulus, its top bit set, a 3-byte exponent 010001 }
  AssertEquals(523, Length(Pair.PublicKey));
  AssertEquals('0256', Copy(Pair.PublicKey, 1, 4));
  AssertTrue(Pair.PublicKey[5] in ['8'..'9', 'A'..'F']);
  AssertEquals('3010001', Copy(Pair.PublicKey, 517, 7));
  AssertEquals(512, Length(Pair.PrivateExponent));
  Other := BravikGenerateKeyPair;
  AssertTrue('each pair is new', Other.PublicKey <> Pair.PublicKey);
  { The PIN pad enciphers the session key under the public half; the library deciphers it
    with the private exponent: only a right pair gives a working secure session. }
  Start;
  AssertTrue(Pinpad.OpenSecure('07', Pair));
  AssertEquals(SerialNumber, Pinpad.GetInfo.SerialNumber);
end;

initialization
  RegisterTest(TClassicTests);
  RegisterTest(TAbecs2Tests);
end.
