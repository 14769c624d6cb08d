#pragma once

class QWidget;

// The dialogs that live for the whole run, created from one table in their fixed order after the main
// window and registered for the screens that open them; destroyed in the reverse order, before the main
// window and the data module go.
void createLongLivedScreens(QWidget* owner);
void destroyLongLivedScreens();
