// SPDX-License-Identifier: MIT
{ host_example: a payment host's first steps with BRAVIK from Pascal, to copy from.

  The steps of examples/host_example.c through the unit Bravik: opens a secure session on the
  port given as the first argument ("07" by default: serial port 7; "00": the TCP address of
  bravik.ini), reads the PIN pad's identity, shows a message, asks for a PIN, reads a chip
  card, lists what the ABECS 2 command GIX answers, and closes. Every step is printed with
  its result. Exit code 0 when every step worked.

  The key pair is the demonstration pair of demo_keys.h, read from the file named by the
  second argument (demo_keys.h beside the program by default). }
program host_example;

{$IFDEF FPC}
  {$IFNDEF UNICODE}
    {$MODE DELPHI}
  {$ENDIF}
  {$H+}
{$ENDIF}
{$IFDEF MSWINDOWS}
  {$APPTYPE CONSOLE}
{$ENDIF}

uses
  SysUtils, Bravik, demo_keys;

type
  { Prints the PIN pad's messages while a step waits for the person. }
  THost = class
    Failures: Integer;
    procedure ShowMessage(Sender: TObject; const Message: string);
    procedure Failed(const Step: string; E: Exception);
  end;

procedure THost.ShowMessage(Sender: TObject; const Message: string);
begin
  WriteLn('    PIN pad says: [', Message, ']');
end;

procedure THost.Failed(const Step: string; E: Exception);
begin
  WriteLn(Format('%-20s failed: %s', [Step, E.Message]));
  Inc(Failures);
end;

procedure Show(const Labels: string; const Value: string);
begin
  WriteLn(Format('    %-18s %s', [Labels, Value]));
end;

var
  Host: THost;
  Pinpad: TPinpad;
  Port, KeyFile: string;
  Secure: Boolean;
  Info: TBravikInfo;
  Pin: TBravikPinRequest;
  Request: TBravikCardRequest;
  Card: TBravikCard;
  Answer: TBravikResponse;
  I: Integer;
begin
  Port := '07';
  if ParamCount >= 1 then
    Port := ParamStr(1);
  KeyFile := ExtractFilePath(ParamStr(0)) + 'demo_keys.h';
  if ParamCount >= 2 then
    KeyFile := ParamStr(2);

  Host := THost.Create;
  Pinpad := TPinpad.Create;
  try
    Pinpad.OnNotify := Host.ShowMessage;
    try
      Secure := Pinpad.OpenSecure(Port, ReadDemoKeys(KeyFile));
    except
      on E: Exception do
      begin
        Host.Failed('OpenSecure', E);
        ExitCode := 1;
        Exit;
      end;
    end;
    if Secure then
      Show('session', 'secure (AES-128)')
    else
      Show('session', 'plain');

    try
      Info := Pinpad.GetInfo;
      Show('manufacturer', Info.Manufacturer);
      Show('model', Info.Model);
      Show('firmware', Info.FirmwareVersion);
      Show('ABECS version', Info.AbecsVersion);
      Show('application', Info.ApplicationVersion);
      Show('serial number', Info.SerialNumber);
    except
      on E: EBravik do Host.Failed('GetInfo', E);
    end;

    try
      Pinpad.Display('BRAVIK EXAMPLE', 'OLA, PASCAL!');
    except
      on E: EBravik do Host.Failed('Display', E);
    end;

    { PIN entry under the master key of slot 12 (triple DES), one entry of 4 to 12 digits. }
    Pin := PinRequest('1111111111111111111', 12, 'A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5');
    Pin.Message := 'DIGITE A SENHA: (1234)';
    try
      Show('PIN block', Pinpad.GetPin(Pin).PinBlock);
    except
      on E: EBravik do Host.Failed('GetPin', E);
    end;

    { A chip card read with the tables the PIN pad holds now, without the contactless
      reader; then the host asks for the card back. }
    Request := CardRequest(1000);
    Request.Contactless := False;
    try
      Card := Pinpad.ReadCard(Request);
      Show('card type', Format('%.2d (3: chip, 5/6: contactless, 0: magnetic)',
        [Card.CardType]));
      Show('PAN', Card.Pan);
      Pinpad.RemoveCard('RETIRE O'#13'CARTAO');
    except
      on E: EBravik do Host.Failed('ReadCard', E);
    end;

    { The generic interface: a GIX without parameters, then every record of its answer. }
    if Secure then
    try
      Answer := Pinpad.Execute('GIX', []);
      for I := 0 to Answer.Count - 1 do
        Show(Format('parameter 0x%.4X', [Answer.Params[I].Id]), string(Answer.Params[I].Value));
    except
      on E: EBravik do Host.Failed('Execute GIX', E);
    end;

    try
      Pinpad.Close('BRAVIK EXAMPLE'#13'ATE LOGO');
    except
      on E: EBravik do Host.Failed('Close', E);
    end;
  finally
    Pinpad.Free;
  end;

  if Host.Failures = 0 then
    WriteLn('all steps worked')
  else
    WriteLn('some steps failed');
  if Host.Failures <> 0 then
    ExitCode := 1;
  Host.Free;
end.
