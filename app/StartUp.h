#pragma once

// Starts every library the application links and registers the application's own hooks: its URL
// handler class, where links in rich text go, and the log taking the libraries' messages. Calling
// it again is harmless.
void ZVStartUpApp();

// Registers the screens' libraries: their factories, presenters and page kinds. They only
// register, so calling it again puts back what the start made.
void ZVStartUpScreens();
