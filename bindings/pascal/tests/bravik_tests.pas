// SPDX-License-Identifier: MIT
{ The Pascal binding's tests, with FPCUnit's console runner: --suite=NAME runs one suite
  (TFieldTests, TParityTests, TClassicTests, TAbecs2Tests). The library is the one BRAVIK_LIBRARY names,
  loaded as an integrator's program loads it. }
program bravik_tests;

{$IFNDEF UNICODE}
  {$MODE DELPHI}
{$ENDIF}
{$H+}

uses
  cthreads, consoletestrunner, Bravik, simulator_fixture, field_tests, session_tests,
  parity_tests;

var
  Runner: TTestRunner;
begin
  { The library the build made, never one the system holds: the variable must be set. }
  Environment('BRAVIK_LIBRARY');
  BravikLoadLibrary;
  DefaultFormat := fPlain;
  DefaultRunAllTests := True;
  Runner := TTestRunner.Create(nil);
  try
    Runner.Initialize;
    Runner.Title := 'Pascal binding of BRAVIK';
    Runner.Run;
  finally
    Runner.Free;
  end;
end.
