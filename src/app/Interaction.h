// Interactive elements (warning boxes, the setup dialog) and the batch mode
// that turns them into log lines so unattended runs never block.
#pragma once

#include <string>

void setBatchMode(bool batch);
bool isBatchMode();

// A warning box captioned "Brimwick"; in batch mode only a log line.
void showWarningBox(const std::string& text);
