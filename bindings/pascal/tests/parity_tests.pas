// SPDX-License-Identifier: MIT
{ The rules every binding follows alike, from the table of cases all the bindings' tests read
  (bindings/parity_cases.json, named by BRAVIK_PARITY_CASES). }
unit parity_tests;

{$IFNDEF UNICODE}
  {$MODE DELPHI}
{$ENDIF}
{$H+}
{$CODEPAGE UTF8}

interface

uses
  Classes, SysUtils, fpcunit, testregistry, fpjson, jsonparser, Bravik, simulator_fixture;

type
  TParityTests = class(TTestCase)
  private
    function Cases(const Section: string): TJSONArray;
    function Text(Value: TJSONData): string;
  published
    procedure DisplayTexts;
    procedure MessagesAreTheDisplaysLines;
    procedure Ports;
    procedure CardTypesAndTheirTextForLogs;
    procedure WorkingKeys;
    procedure Amounts;
    procedure WaitingCommands;
    procedure WhoseValueItIs;
  end;

implementation

var
  Table: TJSONData = nil;

function TParityTests.Cases(const Section: string): TJSONArray;
var
  Stream: TFileStream;
begin
  if Table = nil then
  begin
    Stream := TFileStream.Create(Environment('BRAVIK_PARITY_CASES'), fmOpenRead or fmShareDenyNone);
    try
      { The texts stay the file's UTF-8 bytes (True would convert them to the ANSI code page). }
      Table := GetJSON(Stream, False);
    finally
      Stream.Free;
    end;
  end;
  Result := TJSONObject(Table).Objects[Section].Arrays['cases'];
end;

{ A case's text as this program's string, or '' for null: in the ANSI mode its UTF-8 bytes
  as they are, as a program's UTF-8 literals are (no conversion to another code page). }
function TParityTests.Text(Value: TJSONData): string;
{$IFNDEF UNICODE}
var
  Bytes: RawByteString;
{$ENDIF}
begin
  if Value.JSONType = jtNull then
    Exit('');
{$IFDEF UNICODE}
  Result := UTF8Decode(Value.AsString);
{$ELSE}
  Bytes := Value.AsString;
  SetCodePage(Bytes, CP_ACP, False);
  Result := Bytes;
{$ENDIF}
end;

procedure TParityTests.DisplayTexts;
var
  I: Integer;
  Entry: TJSONObject;
begin
  for I := 0 to Cases('display').Count - 1 do
  begin
    Entry := Cases('display').Objects[I];
    if Entry.Nulls['screen'] then
      try
        BravikScreen(Text(Entry.Elements['text']));
        Fail(Format('"%s" was taken', [Entry.Strings['text']]));
      except
        on E: EBravikLibrary do
          AssertEquals(Entry.Strings['text'], PP_ERR_INVPARM, E.Code);
      end
    else
      AssertEquals(Entry.Strings['text'], Entry.Strings['screen'],
        string(BravikScreen(Text(Entry.Elements['text']))));
  end;
end;

procedure TParityTests.MessagesAreTheDisplaysLines;
var
  I: Integer;
  Entry: TJSONObject;
begin
  for I := 0 to Cases('messages').Count - 1 do
  begin
    Entry := Cases('messages').Objects[I];
    AssertEquals(Entry.Strings['raw'], Entry.Strings['message'],
      BravikMessageText(RawByteString(Entry.Strings['raw'])));
  end;
end;

procedure TParityTests.Ports;
var
  I: Integer;
  Entry: TJSONObject;
begin
  for I := 0 to Cases('ports').Count - 1 do
  begin
    Entry := Cases('ports').Objects[I];
    if Entry.Nulls['text'] then
      try
        BravikPortText(Text(Entry.Elements['port']));
        Fail(Format('port "%s" was taken', [Entry.Strings['port']]));
      except
        on E: EBravikLibrary do
          AssertEquals(Entry.Strings['port'], PP_ERR_INVPARM, E.Code);
      end
    else
      AssertEquals(Entry.Strings['port'], Entry.Strings['text'],
        string(BravikPortText(Text(Entry.Elements['port']))));
  end;
end;

procedure TParityTests.CardTypesAndTheirTextForLogs;
const
  Names: array[0..3] of string = ('MAGNETIC_STRIPE', 'CHIP', 'CONTACTLESS_MAGNETIC_STRIPE',
    'CONTACTLESS_CHIP');
  Values: array[0..3] of Integer = (PP_CARD_MAGNETIC_STRIPE, PP_CARD_CHIP,
    PP_CARD_CONTACTLESS_MAGNETIC_STRIPE, PP_CARD_CONTACTLESS_CHIP);
var
  I, J: Integer;
  Entry: TJSONObject;
  Card: TBravikCard;
begin
  for I := 0 to Cases('card_types').Count - 1 do
  begin
    Entry := Cases('card_types').Objects[I];
    if Entry.Nulls['type'] then
      Continue;  { an unknown type is the library's bad response, read by the card read }
    for J := Low(Names) to High(Names) do
      if Names[J] = Entry.Strings['type'] then
        AssertEquals(Entry.Strings['type'], StrToInt(Entry.Strings['code']), Values[J]);
  end;
  for I := 0 to Cases('pans').Count - 1 do
  begin
    Entry := Cases('pans').Objects[I];
    AssertEquals(Entry.Strings['pan'], Entry.Strings['shown'],
      BravikMaskedPan(Entry.Strings['pan']));
    Card := Default(TBravikCard);
    Card.CardType := PP_CARD_CHIP;
    Card.Pan := Entry.Strings['pan'];
    Card.Track2 := '4761739001010010=30122011143804400000';
    Card.CardholderName := 'SIMULADOR/CARTAO';
    Card.Expiry := '301231';
    AssertTrue(Card.ToString, Pos(Entry.Strings['shown'], Card.ToString) > 0);
    AssertEquals('no track, name or expiry', 0, Pos('SIMULADOR', Card.ToString) +
      Pos('3012', Card.ToString));
  end;
end;

procedure TParityTests.WorkingKeys;
var
  I: Integer;
  Entry: TJSONObject;
begin
  for I := 0 to Cases('working_keys').Count - 1 do
  begin
    Entry := Cases('working_keys').Objects[I];
    if Entry.Nulls['field'] then
      try
        BravikWorkingKey(Entry.Strings['key']);
        Fail(Format('working key "%s" was taken', [Entry.Strings['key']]));
      except
        on E: EBravikLibrary do
          AssertEquals(Entry.Strings['key'], PP_ERR_INVPARM, E.Code);
      end
    else
      AssertEquals(Entry.Strings['key'], Entry.Strings['field'],
        string(BravikWorkingKey(Entry.Strings['key'])));
  end;
end;

procedure TParityTests.Amounts;
var
  I: Integer;
  Entry: TJSONObject;
  Pinpad: TPinpad;
  Request: TBravikCardRequest;
begin
  { An amount out of range is refused before the session is used: a closed one says so. }
  Pinpad := TPinpad.Create;
  try
    for I := 0 to Cases('amounts').Count - 1 do
    begin
      Entry := Cases('amounts').Objects[I];
      Request := CardRequest(Entry.Int64s['amount']);
      try
        Pinpad.ReadCard(Request);
        Fail('a closed session read a card');
      except
        on E: EBravikLibrary do
          if Entry.Nulls['field'] then
            AssertEquals(Entry.Strings['amount'], PP_ERR_INVPARM, E.Code)
          else
            AssertEquals(Entry.Strings['amount'], PP_ERR_NOTOPEN, E.Code);
      end;
    end;
  finally
    Pinpad.Free;
  end;
end;

procedure TParityTests.WaitingCommands;
var
  I: Integer;
  Entry: TJSONObject;
begin
  for I := 0 to Cases('waiting_commands').Count - 1 do
  begin
    Entry := Cases('waiting_commands').Objects[I];
    AssertEquals(Entry.Strings['code'], Entry.Booleans['waits'],
      BravikWaitsForPerson(Entry.Strings['code']));
  end;
end;

procedure TParityTests.WhoseValueItIs;
var
  I: Integer;
  Entry: TJSONObject;
  E: EBravik;
  Source: string;
begin
  for I := 0 to Cases('errors').Count - 1 do
  begin
    Entry := Cases('errors').Objects[I];
    E := BravikErrorFor(Entry.Integers['result'], 'PP_X', Entry.Booleans['sent']);
    try
      if E.Source = bsPinpad then
        Source := 'pinpad'
      else
        Source := 'library';
      AssertEquals(Entry.AsJSON, Entry.Strings['source'], Source);
      AssertEquals(Entry.AsJSON, Entry.Integers['code'], E.Code);
      AssertEquals(Entry.AsJSON, Entry.Strings['name'], E.Name);
      AssertEquals(Entry.AsJSON, Entry.Booleans['err'], E.ErrAnswer);
      AssertEquals(Entry.AsJSON, Entry.Integers['result'], E.ReturnValue);
      AssertEquals(Entry.AsJSON, Entry.Get('busy', False), E is EBravikBusy);
    finally
      E.Free;
    end;
  end;
end;

initialization
  RegisterTest(TParityTests);
finalization
  Table.Free;
end.
