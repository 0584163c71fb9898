<?php
// Storage and link rules shared by put.php and index.php.

const UPLOAD_DIR = __DIR__ . '/upload';
const NAME_LETTERS = 'abcdefghijklmnopqrstuvwxyz';

// Moves a valid PNG or JPEG upload into today's folder under a fresh random name; returns
// [folder date, name, extension] or null when the upload is missing or not such an image.
function storeUpload(?array $upload): ?array
{
    if ($upload === null || !is_string($upload['tmp_name'] ?? null)
        || ($upload['error'] ?? UPLOAD_ERR_NO_FILE) !== UPLOAD_ERR_OK
        || !is_uploaded_file($upload['tmp_name'])) {
        return null;
    }
    $info = @getimagesize($upload['tmp_name']);
    $extension = match ($info[2] ?? null) {
        IMAGETYPE_PNG => 'png',
        IMAGETYPE_JPEG => 'jpg',
        default => null,
    };
    if ($extension === null) {
        return null;
    }
    $date = date('y_m_d');
    $folder = UPLOAD_DIR . '/20' . $date;
    if (!is_dir($folder) && !@mkdir($folder, 0755, true) && !is_dir($folder)) {
        return null;
    }
    for ($attempt = 0; $attempt < 100; $attempt++) {
        $name = randomName();
        $target = "$folder/$name.$extension";
        // Reserve the name first so that two uploads never share it.
        $reserved = @fopen($target, 'x');
        if ($reserved === false) {
            continue;
        }
        fclose($reserved);
        if (move_uploaded_file($upload['tmp_name'], $target)) {
            chmod($target, 0644);
            return [$date, $name, $extension];
        }
        @unlink($target);
        return null;
    }
    return null;
}

function randomName(): string
{
    $name = '';
    for ($i = 0; $i < 6; $i++) {
        $name .= NAME_LETTERS[random_int(0, strlen(NAME_LETTERS) - 1)];
    }
    return $name;
}

// The short link: pp, 1 for JPEG or 0 for PNG, day, month, two-digit year, name.
function shortLink(array $stored): string
{
    [$date, $name, $extension] = $stored;
    [$year, $month, $day] = explode('_', $date);
    $https = !empty($_SERVER['HTTPS']) && $_SERVER['HTTPS'] !== 'off';
    $base = rtrim(str_replace('\\', '/', dirname($_SERVER['SCRIPT_NAME'])), '/');
    $kind = $extension === 'jpg' ? '1' : '0';
    $scheme = $https ? 'https' : 'http';
    return "$scheme://" . linkHost($https) . "$base/pp$kind$day$month$year$name";
}

// Host and port that the client reached. The Host header is the client's own text: anything but a
// plain host name or address with an optional port is replaced by the server's address. Debian's
// nginx passes the host without its port, so a port other than the scheme's own is added back.
function linkHost(bool $https): string
{
    $host = $_SERVER['HTTP_HOST'] ?? '';
    if (!preg_match('/^([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$/', $host)) {
        $address = $_SERVER['SERVER_ADDR'] ?? '127.0.0.1';
        $host = str_contains($address, ':') ? "[$address]" : $address;
    }
    $port = (string) ($_SERVER['SERVER_PORT'] ?? '');
    if (!preg_match('/:[0-9]+$/', $host) && $port !== '' && $port !== ($https ? '443' : '80')) {
        $host .= ":$port";
    }
    return $host;
}

function storedPath(array $stored): string
{
    return UPLOAD_DIR . "/20$stored[0]/$stored[1].$stored[2]";
}

function fileOfShortLink(string $link): ?string
{
    if (!preg_match('/^pp([0-9])([0-9]{2})([0-9]{2})([0-9]{2})([a-z0-9]{6})$/', $link, $m)) {
        return null;
    }
    $extension = $m[1] === '1' ? 'jpg' : 'png';
    return UPLOAD_DIR . "/20$m[4]_$m[3]_$m[2]/$m[5].$extension";
}

// Test mode: only when the server was started with GLIMRA_TEST_DIR in its environment. The file
// "reply" in that directory can ask for a failure, and every upload is logged to requests.log.
function testDirectory(): ?string
{
    $dir = getenv('GLIMRA_TEST_DIR');
    return is_string($dir) && $dir !== '' && is_dir($dir) ? $dir : null;
}

// Acts on the requested failure; true when the request has been answered (or dropped).
function testReply(string $dir): bool
{
    $control = "$dir/reply";
    $reply = @file_get_contents($control);
    if ($reply === false || $reply === '') {
        return false;
    }
    [$mode, $body] = array_pad(explode("\n", $reply, 2), 2, '');
    switch ($mode) {
        case 'status500':
            http_response_code(500);
            echo "internal error\n";
            return true;
        case 'body':
            echo $body;
            return true;
        case 'hang':
            // Holds the request until the test changes the reply or five minutes pass.
            for ($i = 0; $i < 3000 && trim((string) @file_get_contents($control)) === 'hang'; $i++) {
                usleep(100000);
            }
            return true;
        case 'close':
            // Drops the connection without an answer, as a crashing server would.
            posix_kill(getmypid(), SIGKILL);
            return true;
    }
    return false;
}

function logRequest(string $dir, ?array $stored): void
{
    $file = $_FILES['file'] ?? null;
    $ok = $file !== null && ($file['error'] ?? 1) === UPLOAD_ERR_OK;
    $entry = [
        'content_type' => $_SERVER['CONTENT_TYPE'] ?? '',
        'content_length' => (int) ($_SERVER['CONTENT_LENGTH'] ?? -1),
        'fields' => $_POST,
        'file_name' => $file['name'] ?? null,
        'file_type' => $file['type'] ?? null,
        'file_size' => $ok ? $file['size'] : null,
        'stored' => $stored === null ? null : "20$stored[0]/$stored[1].$stored[2]",
        'sha1' => $stored === null ? null : sha1_file(storedPath($stored)),
        'link' => $stored === null ? null : shortLink($stored),
    ];
    file_put_contents("$dir/requests.log", json_encode($entry, JSON_UNESCAPED_SLASHES) . "\n",
                      FILE_APPEND | LOCK_EX);
}
