<?php
// Serves short links (.../glimra/pp<kind><dd><mm><yy><name>) with the stored image.

require __DIR__ . '/common.php';

// Browsers take each answer for what its type says, never for what its bytes look like.
header('X-Content-Type-Options: nosniff');

$path = parse_url($_SERVER['REQUEST_URI'] ?? '/', PHP_URL_PATH);
$file = $path === null ? null : fileOfShortLink(basename($path));
if ($file === null || !is_file($file)) {
    http_response_code(404);
    header('Content-Type: text/plain; charset=utf-8');
    echo "not found\n";
    exit;
}
header('Content-Type: ' . (str_ends_with($file, '.jpg') ? 'image/jpeg' : 'image/png'));
header('Content-Length: ' . filesize($file));
readfile($file);
