#pragma once

// The socket error numbers that scripts see. Scripts written for the original client
// compare Winsock numbers (10054 for a reset connection), and raw errno values would
// collide with the small close reasons, so every errno is shown as its Winsock number;
// one without a counterpart becomes 10000 + errno.
int winsockErrorCode(int errnoValue);
