/* Writes OpenSSL's MD5 state (the raw MD5_CTX, as it lies in memory) after hashing the first
 * N bytes of a file, N defaulting to the whole file: md5_state FILE [N] > OUT. The downloader
 * tests compare it with the ".digest" file that a broken-off download leaves behind. */
#include <openssl/md5.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: md5_state FILE [N]\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL)
    {
        perror(argv[1]);
        return 1;
    }
    long long left = argc > 2 ? atoll(argv[2]) : -1;
    MD5_CTX context;
    MD5_Init(&context);
    unsigned char chunk[4096];
    while (left != 0)
    {
        size_t want = sizeof(chunk);
        if (left > 0 && (long long)want > left)
            want = (size_t)left;
        size_t got = fread(chunk, 1, want, in);
        if (got == 0)
            break;
        MD5_Update(&context, chunk, got);
        if (left > 0)
            left -= (long long)got;
    }
    fclose(in);
    return fwrite(&context, sizeof(context), 1, stdout) == 1 ? 0 : 1;
}
