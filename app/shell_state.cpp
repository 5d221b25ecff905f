/*
 * Gives the shell's shared state its storage and starting values.
 */
#include "app/shell_state.h"

std::string CurrentText;
ErrorCorrectionLevel CurrentLevel = ErrorCorrectionLevel::L;
HINSTANCE ProgramInstance = nullptr;
