// SPDX-License-Identifier: MIT
{ What the binding builds and reads without a PIN pad: display fields, the key text of the
  secure open, ABECS 2 event codes, the names and meanings its errors carry. }
unit field_tests;

{$IFNDEF UNICODE}
  {$MODE DELPHI}
{$ENDIF}
{$H+}
{$CODEPAGE UTF8}

interface

uses
  SysUtils, fpcunit, testregistry, Bravik, simulator_fixture;

type
  TFieldTests = class(TTestCase)
  published
    procedure DisplayFieldsArePaddedCutAndLoseTheirAccents;
    procedure CharactersThePinpadCannotShowAreRefused;
    procedure KeyPairMakesTheKeyTextOfTheSecureOpen;
    procedure CexCodesNameTheirEvents;
    procedure ErrorsCarryTheNameAndMeaningOfTheirCode;
    procedure TheLibraryIsTheVersionTheBindingWasWrittenFor;
  end;

implementation

procedure TFieldTests.DisplayFieldsArePaddedCutAndLoseTheirAccents;
const
  Cases: array[0..5, 0..1] of string = (
    ('OLA', 'OLA                             '),
    ('', '                                '),
    ('0123456789ABCDEF0123456789ABCDEFGHIJ', '0123456789ABCDEF0123456789ABCDEF'),
    ('Olá, João! Ação à vista', 'Ola, Joao! Acao a vista         '),
    ('ÇÃÕÉÍÚÂÊÔÀÜÑ çãõéíúâêôàüñ', 'CAOEIUAEOAUN caoeiuaeoaun       '),
    ('~{|}` @', '~{|}` @                         '));
var
  I: Integer;
begin
  for I := Low(Cases) to High(Cases) do
    AssertEquals(Cases[I, 0], Cases[I, 1], string(BravikDisplayField(Cases[I, 0], 32)));
  AssertEquals('a narrower field', 'Acao', string(BravikDisplayField('Ação!', 4)));
end;

procedure TFieldTests.CharactersThePinpadCannotShowAreRefused;
const
  Refused: array[0..5] of string = ('5€', 'tab'#9'here', 'Straße', 'line'#10'break',
    'æther', 'smile ☺');
var
  I: Integer;
begin
  for I := Low(Refused) to High(Refused) do
    try
      BravikDisplayField(Refused[I], 32);
      Fail(Format('"%s" was taken', [Refused[I]]));
    except
      on E: EBravikLibrary do
      begin
        AssertEquals(Refused[I], PP_ERR_INVPARM, E.Code);
        AssertTrue(Refused[I], E.Source = bsLibrary);
      end;
    end;
end;

procedure TFieldTests.KeyPairMakesTheKeyTextOfTheSecureOpen;
var
  Demo, Built: TBravikKeyPair;
  Modulus: string;
begin
  { The demonstration key text: mode "0", L "256", 512 digits of modulus, E "3", "010001". }
  Demo := DemoKeys;
  Modulus := Copy(Demo.PublicKey, 5, 512);
  Built := BravikKeyPair(Modulus, '010001', Demo.PrivateExponent);
  AssertEquals(Demo.PublicKey, Built.PublicKey);
  AssertEquals('a 1024-bit modulus', '0128' + Copy(Modulus, 1, 256) + '3010001',
    BravikKeyPair(Copy(Modulus, 1, 256), '010001', '').PublicKey);
  try
    BravikKeyPair('12G4', '03', '');
    Fail('a modulus that is not hexadecimal was taken');
  except
    on E: EBravikLibrary do
      AssertEquals(PP_ERR_INVPARM, E.Code);
  end;
end;

procedure TFieldTests.CexCodesNameTheirEvents;
const
  Codes: array[0..5] of RawByteString = ('00', '13', '90', '91', '92', '94');
  Kinds: array[0..5] of TBravikEventKind = (ekKey, ekKey, ekMagnetic, ekChipAbsent,
    ekChipPresent, ekContactlessDetected);
var
  I: Integer;
  Event: TBravikEvent;
begin
  for I := Low(Codes) to High(Codes) do
  begin
    Event := BravikCexEvent(Codes[I]);
    AssertTrue(string(Codes[I]), Event.Kind = Kinds[I]);
  end;
  AssertTrue('ENTER', BravikCexEvent('00').Key = bkEnter);
  AssertTrue('CANCEL', BravikCexEvent('13').Key = bkCancel);
  try
    BravikCexEvent('55');
    Fail('an unknown event was taken');
  except
    on E: EBravikLibrary do
      AssertEquals(PP_ERR_RESPONSE, E.Code);
  end;
end;

procedure TFieldTests.ErrorsCarryTheNameAndMeaningOfTheirCode;
var
  E: EBravik;
begin
  E := EBravikPinpad.CreateCode(13, 'PP_GetPIN');
  try
    AssertEquals('CANCEL', E.Name);
    AssertEquals('the person pressed CANCEL', E.Meaning);
    AssertEquals(13, E.ReturnValue);
    AssertTrue(E.Message, Pos('PP_GetPIN', E.Message) = 1);
  finally
    E.Free;
  end;
  E := EBravikPinpad.CreateCode(40, 'PP_Display', True);
  try
    AssertEquals('INTERR', E.Name);
    AssertEquals('an ERR answer returns 1000 + its status', 1040, E.ReturnValue);
  finally
    E.Free;
  end;
  E := EBravikLibrary.CreateCode(31, 'PP_Open');
  try
    AssertEquals('the same number is the library''s code here', 'PP_ERR_COMM', E.Name);
  finally
    E.Free;
  end;
  E := EBravikPinpad.CreateCode(22, 'PP_GetInfo');
  try
    AssertEquals('a status without a name', 'STATUS_022', E.Name);
  finally
    E.Free;
  end;
end;

procedure TFieldTests.TheLibraryIsTheVersionTheBindingWasWrittenFor;
begin
  AssertEquals(BravikBindingVersion, BravikLibraryVersion);
end;

initialization
  RegisterTest(TFieldTests);
end.
