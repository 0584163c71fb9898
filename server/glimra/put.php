<?php
// Upload endpoint of the reference image server: takes one PNG or JPEG image in the multipart
// field "file", stores it under a random name in upload/20YY_MM_DD/ and answers with its short
// link, or with "error: no file transfered" when no usable image arrived.

require __DIR__ . '/common.php';

// Browsers take each answer for what its type says, never for what its bytes look like.
header('X-Content-Type-Options: nosniff');

header('Content-Type: text/plain; charset=utf-8');

$test = testDirectory();
if ($test !== null && testReply($test)) {
    exit;
}

$stored = storeUpload($_FILES['file'] ?? null);
if ($test !== null) {
    logRequest($test, $stored);
}
echo $stored === null ? 'error: no file transfered' : shortLink($stored);
