// The server sign-in flag: 1 while the account is signed in at the server.
// The local linker sets it to 1 when a sign-in reply or a sign-up
// confirmation is accepted and to 0 when it asks for a sign-in; the encoder
// clears it when a registration starts. The receive thread takes most
// server packages only while it is 1.
#pragma once

#include <cstdint>


namespace zv {

int32_t ServerSignInFlag();
void SetServerSignInFlag(int32_t bFlag);

// The temporary session number of a sign-in sent while the account is
// signed in at the server (0: none). The live session keeps its own number
// until the server accepts the new one, so that a refusal leaves it working.
int32_t PendingSignInSession();
void SetPendingSignInSession(int32_t nSessionNo);

// The temporary numbers of the last sign-ins sent. Copies of more than one
// (a resend and a retry) can reach a server that was away; it keeps the
// one it read last and ends the others, and its answers come in that order,
// so the client takes the session of the answer it gets last.
void NoteSentSignIn(int32_t nFreshNo);
// True once for a number noted; the number is forgotten.
bool TakeSentSignIn(int32_t nFreshNo);
void ForgetSentSignIns();

// The temporary numbers of sign-ins sent over a live session. A sign-in
// sent the first way since (the live session given up, the account
// offline) withdraws them: their copies still being resent would reach a
// server that came back after the later sign-in's and end its session.
void NoteSignInOverLive(int32_t nFreshNo);
void WithdrawSignInsOverLive();
bool IsWithdrawnSignIn(int32_t nFreshNo);

// The live sessions the client took for an account since it signed in
// (the last 4). The server ends one when it keeps a later sign-in and drops
// whatever comes on it, so a package of an earlier one, still queued or
// being resent, goes on the session held now.
void NoteLiveSession(int32_t nSessionNo, uint16_t ui16SrvCls, uint64_t ui64ZVID);
bool WasLiveSession(int32_t nSessionNo, uint16_t ui16SrvCls, uint64_t ui64ZVID);

// The sign-out reset of the local linker and of the hello VCO: device and
// account signed out, the account's VCOs, tray events, contacts and groups
// gone; the service class and number stay, and so do the stores and
// databases, which the next sign-in frees.
void SignOutReset();

}  // namespace zv
