// The program speaks German, and so do the dialogs that Qt brings (files, printing,
// message boxes): its own German translations are loaded at the start.
#pragma once

// Installs Qt's German translations on the running application; false when they are not
// on this machine (the dialogs then stay in Qt's English).
bool installQtTranslations();
