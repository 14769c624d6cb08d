#pragma once

class Tfrmmain;

// Shows the login dialog modally; false when the operator chose to leave the program.
bool runLogin(Tfrmmain* owner);
