// SPDX-License-Identifier: MIT
{ The demonstration key pair of examples/demo_keys.h, read from that file: for demonstrations
  and tests only. A real host keeps its own pair and never publishes the private exponent. }
unit demo_keys;

{$IFDEF FPC}
  {$IFNDEF UNICODE}
    {$MODE DELPHI}
  {$ENDIF}
  {$H+}
{$ENDIF}

interface

uses
  Bravik;

{ The pair kDemoPublicKey / kDemoPrivateExponent of the C header at Path. }
function ReadDemoKeys(const Path: string): TBravikKeyPair;

implementation

uses
  Classes, SysUtils;

{ The hexadecimal digits quoted in the C initialiser of Name. }
function QuotedHex(const Header, Name: string): string;
var
  I: Integer;
  Quoted: Boolean;
begin
  Result := '';
  I := Pos(Name + '[] =', Header);
  if I = 0 then
    raise Exception.CreateFmt('no %s in the key file', [Name]);
  Quoted := False;
  while (I <= Length(Header)) and (Quoted or (Header[I] <> ';')) do
  begin
    if Header[I] = '"' then
      Quoted := not Quoted
    else if Quoted then
      Result := Result + Header[I];
    Inc(I);
  end;
end;

function ReadDemoKeys(const Path: string): TBravikKeyPair;
var
  Lines: TStringList;
begin
  Lines := TStringList.Create;
  try
    Lines.LoadFromFile(Path);
    Result.PublicKey := QuotedHex(Lines.Text, 'kDemoPublicKey');
    Result.PrivateExponent := QuotedHex(Lines.Text, 'kDemoPrivateExponent');
  finally
    Lines.Free;
  end;
end;

end.
