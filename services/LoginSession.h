#pragma once

class LoginService;

// What a successful log-in makes of its answer: the signed-in session, the user's folders and the
// user's stored uploads back in the upload engine.
class LoginSession {
public:
    static void begin(const LoginService& answer);
};
