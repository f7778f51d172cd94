# Tests that type on a window through the X server run alone. With no window
# manager (the virtual display), SDL gives the input focus to every window it
# shows, and a window that loses the focus while keys are typed on it forgets
# the keys held (Shift among them) or drops keys. A window of another test
# shown in the middle would do just that, so no other test runs beside these.
set_tests_properties(
  gl.ApplicationTest.PrintableKeysGiveTheCharacterTyped
  gl.SetupDialogTest.EnterRunsWithTheChoicesOfTheDisplay
  gl.SetupDialogTest.EscapeCancelsAndLeavesTheRecord
  e2e.Setup.EnterRunsTheDemoWithTheDialogsChoices
  e2e.Setup.EscapeEndsTheProgramBeforeAnyDemoWindow
  e2e.Program.EscapeFromARealKeyboardEndsARunThatReportedTheDriver
  e2e.Program.DriverAndAudioThreadsMayUseEveryProcessor
  e2e.Demo.StartBeatAndLoopOptions
  PROPERTIES RUN_SERIAL TRUE)
