#pragma once

// Qt's own windows (file and print dialogs, previews, context menus, the calendar) speak Chinese (China)
// and show its dates, whatever the system's language. Call once the application exists, before the first
// window. False when Qt's Chinese translations are not installed.
bool useChineseInterface();
