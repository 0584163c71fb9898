<?php
// Writes the files that the server journey uploads into the folder named by the first argument.

$dir = $argv[1];

function chunk(string $type, string $data): string
{
    return pack('N', strlen($data)) . $type . $data . pack('N', crc32($type . $data));
}

// A real 16x16 RGB image.
function png(): string
{
    $raw = '';
    for ($y = 0; $y < 16; $y++) {
        $raw .= "\0";
        for ($x = 0; $x < 16; $x++) {
            $raw .= chr($x * 16) . chr($y * 16) . chr(128);
        }
    }
    return "\x89PNG\r\n\x1a\n" . chunk('IHDR', pack('NNCCCCC', 16, 16, 8, 2, 0, 0, 0))
        . chunk('IDAT', gzcompress($raw, 9)) . chunk('IEND', '');
}

// A real 16x16 JPEG.
const JPEG =
    '/9j/4AAQSkZJRgABAQEAZABkAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYW'
    . 'ICwgIyYnKSopGR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgo'
    . 'KCgoKCgoKCgoKCgoKCgoKCgoKCj/wAARCAAQABADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcI'
    . 'CQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRol'
    . 'JicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ip'
    . 'qrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAA'
    . 'AAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLR'
    . 'ChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaX'
    . 'mJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEA'
    . 'PwDyrSfDv3fk/Suz0nw70+T9K7HSfDv3fk/Suz0nw7935P0rXHZ5vqLhXiP4dT//2Q==';

// PHP that, if it ever ran, would print RAN-PHP; its bytes hold "RAN-" . "PHP" instead.
const SCRIPT = '<?php echo "RAN-" . "PHP"; ?>' . "\n";

// A PNG header and the given number of bytes in all: enough for the server to take it for a PNG,
// as a real capture of that size would be.
function largePng(int $bytes): string
{
    $head = substr(png(), 0, 33); // signature and IHDR
    return $head . str_repeat("\0", $bytes - strlen($head));
}

$files = [
    'image.png' => png(),
    'image.jpg' => base64_decode(JPEG),
    'script.php' => SCRIPT,
    'text.txt' => "just text\n",
    'empty' => '',
    // An image with PHP after its end, and a JPEG with PHP in its comment segment.
    'polyglot.png' => png() . SCRIPT,
    'polyglot.jpg' => substr(base64_decode(JPEG), 0, 2) . "\xff\xfe" . pack('n', strlen(SCRIPT) + 2)
        . SCRIPT . substr(base64_decode(JPEG), 2),
    'large-30m.png' => largePng(30 * 1024 * 1024),
    'over-file-limit-35m.png' => largePng(35 * 1024 * 1024),
    'over-body-limit-41m.png' => largePng(41 * 1024 * 1024),
];
foreach ($files as $name => $data) {
    file_put_contents("$dir/$name", $data);
}
