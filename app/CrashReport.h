#pragma once

// Handler for the fatal signals; ends the process with the signal number.
void onSignal(int signal);
