// SPDX-License-Identifier: MIT
{ pinpad-sim started for a test in a private folder, with a fast cooperative operator, a
  trace and a bravik.ini that names it as serial port 7; and the test case built on it.
  The programs and files come from the environment: PINPAD_SIM, BRAVIK_LIBRARY, DEMO_KEYS,
  PASCAL_EXAMPLE. }
unit simulator_fixture;

{$IFNDEF UNICODE}
  {$MODE DELPHI}
{$ENDIF}
{$H+}

interface

uses
  Classes, SysUtils, Process, fpcunit, Bravik;

type
  TSimulator = class
  private
    FProcess: TProcess;
    FFolder: string;
    FWhere: string;
  public
    { Options after the fixture's own, such as ['--profile', 'classic'] or ['--tcp', '0'];
      with Scenario lines, the person at the PIN pad acts them. }
    constructor Create(const Options, Scenario: array of string);
    destructor Destroy; override;
    { Stops the simulator; its exit code. }
    function Stop: Integer;
    function Trace: string;
    { The data of field Field of the last command Code the PIN pad received ('' when none
      came), as the trace shows it (\xNN for a byte that is not printable). }
    function LastReceived(const Code: string; Field: Integer = 0): string;
    { How many commands Code the PIN pad received. }
    function ReceivedCount(const Code: string): Integer;
    { The pty's link or 127.0.0.1:PORT. }
    property Where: string read FWhere;
    property Folder: string read FFolder;
  end;

  { A test with a simulator of one profile. Start brings it up with more options and opens
    nothing; Messages collects what the PIN pad sent while a call waited. }
  TSimulatorTest = class(TTestCase)
  protected
    Sim: TSimulator;
    Pinpad: TPinpad;
    Messages: TStringList;
    function Profile: string; virtual; abstract;
    procedure Start(const Options, Scenario: array of string); overload;
    procedure Start(const Options: array of string); overload;
    procedure Start; overload;
    { The session's settings file for this simulator, with more settings. }
    procedure WriteSettings(const Extra: string);
    procedure CollectMessage(Sender: TObject; const Message: string);
    procedure TearDown; override;
  end;

{ What the simulator computes for a PIN block (Option '--calc-pinblock', Request
  method:slot:working key:PAN:PIN) or for enciphered data ('--calc-enb',
  method:slot:working key:data). }
function SimulatedAnswer(const Option, Request: string): string;
{ The demonstration key pair. }
function DemoKeys: TBravikKeyPair;
function Environment(const Name: string): string;
{ The CPU time the process has used, in milliseconds. }
function CpuMilliseconds: Int64;

implementation

uses
  BaseUnix, demo_keys;

function clock: PtrInt; cdecl; external 'c';

var
  FolderCount: Integer = 0;

function Environment(const Name: string): string;
begin
  Result := GetEnvironmentVariable(Name);
  if Result = '' then
    raise Exception.CreateFmt('the environment does not say %s', [Name]);
end;

function CpuMilliseconds: Int64;
begin
  { clock() counts microseconds of CPU time on Linux. }
  Result := clock div 1000;
end;

function DemoKeys: TBravikKeyPair;
begin
  Result := ReadDemoKeys(Environment('DEMO_KEYS'));
end;

function SimulatedAnswer(const Option, Request: string): string;
var
  Output: AnsiString;
begin
  if not RunCommand(Environment('PINPAD_SIM'), [Option, Request], Output,
    [poStderrToOutPut]) then
    raise Exception.CreateFmt('pinpad-sim %s %s failed', [Option, Request]);
  Result := Trim(string(Output));
end;

{ The files are ASCII, read and written byte for byte. }
function ReadText(const Path: string): string;
var
  Stream: TFileStream;
  Bytes: RawByteString;
begin
  Result := '';
  if not FileExists(Path) then
    Exit;
  Stream := TFileStream.Create(Path, fmOpenRead or fmShareDenyNone);
  try
    SetLength(Bytes, Stream.Size);
    if Length(Bytes) > 0 then
      Stream.ReadBuffer(Bytes[1], Length(Bytes));
  finally
    Stream.Free;
  end;
  Result := string(Bytes);
end;

procedure WriteText(const Path, Text: string);
var
  Stream: TFileStream;
  Bytes: RawByteString;
begin
  Bytes := RawByteString(Text);
  Stream := TFileStream.Create(Path, fmCreate);
  try
    if Bytes <> '' then
      Stream.WriteBuffer(Bytes[1], Length(Bytes));
  finally
    Stream.Free;
  end;
end;

{ ---- TSimulator ---- }

constructor TSimulator.Create(const Options, Scenario: array of string);
var
  I: Integer;
  Tcp: Boolean;
  Deadline: TDateTime;
  Text: string;
begin
  inherited Create;
  Inc(FolderCount);
  FFolder := Format('%sbravik-pascal-%d-%d', [GetTempDir(False), GetProcessID, FolderCount]);
  ForceDirectories(FFolder);
  FProcess := TProcess.Create(nil);
  if Length(Scenario) > 0 then
  begin
    Text := '';
    for I := 0 to High(Scenario) do
      Text := Text + Scenario[I] + LineEnding;
    WriteText(FFolder + '/scenario', Text);
    FProcess.Parameters.AddStrings(['--scenario', FFolder + '/scenario']);
  end;
  FProcess.Executable := Environment('PINPAD_SIM');
  FProcess.Parameters.AddStrings(['--ready-file', FFolder + '/ready', '--trace',
    FFolder + '/trace', '--operator-delay', '30', '--key-interval', '10']);
  Tcp := False;
  for I := 0 to High(Options) do
    Tcp := Tcp or (Options[I] = '--tcp');
  if not Tcp then
    FProcess.Parameters.AddStrings(['--pty-link', FFolder + '/pinpad']);
  for I := 0 to High(Options) do
    FProcess.Parameters.Add(Options[I]);
  { Its one line of output goes to a pipe nobody reads. }
  FProcess.Options := [poUsePipes, poStderrToOutPut];
  FProcess.Execute;
  Deadline := Now + 10 / SecsPerDay;
  repeat
    FWhere := Trim(ReadText(FFolder + '/ready'));
    if FWhere = '' then
      Sleep(20);
  until (FWhere <> '') or (Now > Deadline) or not FProcess.Running;
  if FWhere = '' then
    raise Exception.Create('the simulator did not start');
end;

function TSimulator.Stop: Integer;
begin
  Result := 0;
  if FProcess.Running then
  begin
    FpKill(FProcess.ProcessID, SIGTERM);
    FProcess.WaitOnExit;
    Result := FProcess.ExitStatus;
  end;
end;

destructor TSimulator.Destroy;
var
  Found: TSearchRec;
begin
  if Assigned(FProcess) then
  begin
    Stop;
    FProcess.Free;
  end;
  if FindFirst(FFolder + '/*', faAnyFile, Found) = 0 then
  begin
    repeat
      if (Found.Name <> '.') and (Found.Name <> '..') then
        DeleteFile(FFolder + '/' + Found.Name);
    until FindNext(Found) <> 0;
    FindClose(Found);
  end;
  RemoveDir(FFolder);
  inherited Destroy;
end;

function TSimulator.Trace: string;
begin
  Result := ReadText(FFolder + '/trace');
end;

function TSimulator.LastReceived(const Code: string; Field: Integer): string;
var
  Lines: TStringList;
  I, Start, Stop: Integer;
  Line: string;
begin
  Result := '';
  Lines := TStringList.Create;
  try
    Lines.Text := Trace;
    for I := Lines.Count - 1 downto 0 do
    begin
      { "hh:mm:ss.mmm RX [enciphered] GOC [86]"..." [7]"..." [3]"..."" }
      Line := Lines[I];
      if (Pos(' RX ', Line) = 0) or (Pos(' ' + Code + ' [', Line) = 0) then
        Continue;
      Start := Pos(']"', Line);
      while (Field > 0) and (Start > 0) do
      begin
        Line := Copy(Line, Start + 2, MaxInt);
        Start := Pos('" [', Line);
        if Start > 0 then
          Start := Pos(']"', Line);
        Dec(Field);
      end;
      if Start = 0 then
        Exit;
      Line := Copy(Line, Start + 2, MaxInt);
      Stop := Pos('" [', Line);
      if Stop = 0 then
        Stop := Length(Line);
      Exit(Copy(Line, 1, Stop - 1));
    end;
  finally
    Lines.Free;
  end;
end;

function TSimulator.ReceivedCount(const Code: string): Integer;
var
  Lines: TStringList;
  I: Integer;
begin
  Result := 0;
  Lines := TStringList.Create;
  try
    Lines.Text := Trace;
    for I := 0 to Lines.Count - 1 do
      if (Pos(' RX ', Lines[I]) > 0) and ((Pos(' ' + Code + ' ', Lines[I]) > 0) or
        (Copy(Lines[I], Length(Lines[I]) - 3, 4) = ' ' + Code)) then
        Inc(Result);
  finally
    Lines.Free;
  end;
end;

{ ---- TSimulatorTest ---- }

procedure TSimulatorTest.Start(const Options, Scenario: array of string);
var
  All: array of string;
  I: Integer;
begin
  SetLength(All, Length(Options) + 2);
  All[0] := '--profile';
  All[1] := Profile;
  for I := 0 to High(Options) do
    All[I + 2] := Options[I];
  Sim := TSimulator.Create(All, Scenario);
  WriteSettings('');
  Messages := TStringList.Create;
  Pinpad := TPinpad.Create(Sim.Folder + '/bravik.ini');
  Pinpad.OnNotify := CollectMessage;
end;

procedure TSimulatorTest.Start(const Options: array of string);
begin
  Start(Options, []);
end;

procedure TSimulatorTest.Start;
begin
  Start([], []);
end;

procedure TSimulatorTest.WriteSettings(const Extra: string);
var
  Path: string;
begin
  Path := Sim.Folder + '/bravik.ini';
  if Pos('127.0.0.1:', Sim.Where) = 1 then
    WriteText(Path, '[COM_ETH]' + LineEnding + 'IP=' + Sim.Where + LineEnding + Extra)
  else
    WriteText(Path, '[Ports]' + LineEnding + 'COM7=' + Sim.Folder + '/pinpad' + LineEnding +
      Extra);
end;

procedure TSimulatorTest.CollectMessage(Sender: TObject; const Message: string);
begin
  Messages.Add(Message);
end;

procedure TSimulatorTest.TearDown;
begin
  FreeAndNil(Pinpad);
  FreeAndNil(Sim);
  FreeAndNil(Messages);
end;

end.
