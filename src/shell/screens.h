#pragma once

class Tfrmmain;

// The dialogs that live for the whole run, created in their fixed order after the main window.
void createLongLivedScreens(Tfrmmain* owner);
void destroyLongLivedScreens();
