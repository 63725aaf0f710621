#!/usr/bin/perl
# Draws the icon of Kelvane.exe from its vector description (payload/kelvane-icon.txt) into a
# Windows icon file with one 32-bit image per size. Every pixel is the average of 4 x 4 samples;
# the output depends only on the description.
#   perl tools/make-icon.pl <description> <icon file>
use strict;
use warnings;
use POSIX qw(ceil floor);

my ($source, $output) = @ARGV;
die "usage: make-icon.pl <description> <icon file>\n" unless defined $output;

my $canvas = 256;
my $samples = 4;
my (@sizes, @shapes);
open(my $in, '<', $source) or die "$source: $!\n";
while (my $line = <$in>) {
    next if $line =~ /^\s*#/;
    my @fields = split ' ', $line;
    next unless @fields;
    my $kind = shift @fields;
    if ($kind eq 'sizes') {
        @sizes = @fields;
    } elsif ($kind eq 'rounded' && @fields == 7) {
        push @shapes, {kind => 'rounded', box => [@fields[0 .. 4]], top => colour($fields[5]), bottom => colour($fields[6])};
    } elsif ($kind eq 'polygon' && @fields >= 7 && @fields % 2 == 1) {
        my $fill = colour(shift @fields);
        push @shapes, {kind => 'polygon', points => [@fields], top => $fill, bottom => $fill};
    } else {
        die "$source:$.: cannot read this line\n";
    }
}
close $in;
die "$source: no sizes\n" unless @sizes;

sub colour {
    my ($text) = @_;
    die "not a colour: $text\n" unless $text =~ /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;
    return [hex $1, hex $2, hex $3];
}

# Where a shape covers the line at height y: its left and right end, or nothing.
sub rounded_span {
    my ($shape, $y) = @_;
    my ($left, $top, $right, $bottom, $radius) = @{$shape->{box}};
    return () if $y < $top || $y > $bottom;
    my $dy = $y < $top + $radius ? $top + $radius - $y : $y > $bottom - $radius ? $y - ($bottom - $radius) : 0;
    my $inset = $radius - sqrt($radius ** 2 - $dy ** 2);
    return ($left + $inset, $right - $inset);
}

# A convex polygon is the intersection of the half-planes on the inner side of its edges.
sub polygon_span {
    my ($shape, $y) = @_;
    my @p = @{$shape->{points}};
    my $area = 0;
    for (my $i = 0; $i < @p; $i += 2) {
        $area += $p[$i] * $p[($i + 3) % @p] - $p[($i + 2) % @p] * $p[$i + 1];
    }
    my $side = $area > 0 ? 1 : -1;
    my ($from, $to) = (-1e9, 1e9);
    for (my $i = 0; $i < @p; $i += 2) {
        my ($x0, $y0) = @p[$i, $i + 1];
        my ($x1, $y1) = @p[($i + 2) % @p, ($i + 3) % @p];
        # inside: side * ((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)) >= 0
        my $constant = $side * (($x1 - $x0) * ($y - $y0) + ($y1 - $y0) * $x0);
        my $slope = $side * ($y1 - $y0);
        if ($slope == 0) {
            return () if $constant < 0;
        } elsif ($slope > 0) {
            $to = $constant / $slope if $constant / $slope < $to;
        } else {
            $from = $constant / $slope if $constant / $slope > $from;
        }
    }
    return $from <= $to ? ($from, $to) : ();
}

# Rows from the top; each pixel [red, green, blue, alpha] premultiplied, as numbers from 0 to 1.
# A pixel's coverage by a shape counts the samples inside it, line of samples by line of samples.
sub draw {
    my ($size) = @_;
    my $scale = $canvas / $size;
    my $columns = $size * $samples;
    my @rows;
    for my $py (0 .. $size - 1) {
        my @row = map { [0, 0, 0, 0] } 1 .. $size;
        my $t = ($py + 0.5) / $size;
        for my $shape (@shapes) {
            my @covered = (0) x $size;
            for my $sy (0 .. $samples - 1) {
                my $y = ($py + ($sy + 0.5) / $samples) * $scale;
                my @span = $shape->{kind} eq 'rounded' ? rounded_span($shape, $y) : polygon_span($shape, $y);
                next unless @span;
                # sample column k lies at ((k + 0.5) / samples) * scale
                my $first = ceil($span[0] / $scale * $samples - 0.5);
                my $last = floor($span[1] / $scale * $samples - 0.5);
                $first = 0 if $first < 0;
                $last = $columns - 1 if $last > $columns - 1;
                for (my $k = $first; $k <= $last;) {
                    my $px = int($k / $samples);
                    my $end = ($px + 1) * $samples - 1;
                    $end = $last if $end > $last;
                    $covered[$px] += $end - $k + 1;
                    $k = $end + 1;
                }
            }
            my @fill = map { ($shape->{top}[$_] * (1 - $t) + $shape->{bottom}[$_] * $t) / 255 } 0 .. 2;
            for my $px (0 .. $size - 1) {
                next unless $covered[$px];
                my $alpha = $covered[$px] / ($samples * $samples);
                my $pixel = $row[$px];
                $pixel->[$_] = $fill[$_] * $alpha + $pixel->[$_] * (1 - $alpha) for 0 .. 2;
                $pixel->[3] = $alpha + $pixel->[3] * (1 - $alpha);
            }
        }
        push @rows, \@row;
    }
    return \@rows;
}

# One icon image: a BITMAPINFOHEADER of twice the height, BGRA rows from the bottom, then the AND
# mask (set where the pixel is fully transparent), rows padded to 32 bits.
sub icon_image {
    my ($size, $rows) = @_;
    my $mask_row = int(($size + 31) / 32) * 4;
    my $header = pack('VVVvvVVVVVV', 40, $size, 2 * $size, 1, 32, 0, $size * $size * 4 + $mask_row * $size, 0, 0, 0, 0);
    my ($pixels, $mask) = ('', '');
    for my $row (reverse @$rows) {
        my @bits = (0) x ($mask_row * 8);
        for my $px (0 .. $size - 1) {
            my ($r, $g, $b, $a) = @{$row->[$px]};
            my $alpha = int($a * 255 + 0.5);
            my @straight = map { $a > 0 ? int($_ / $a * 255 + 0.5) : 0 } ($b, $g, $r);
            $pixels .= pack('C4', (map { $_ > 255 ? 255 : $_ } @straight), $alpha);
            $bits[$px] = 1 if $alpha == 0;
        }
        $mask .= pack('B*', join('', @bits));
    }
    return $header . $pixels . $mask;
}

my @images = map { icon_image($_, draw($_)) } @sizes;
my $file = pack('vvv', 0, 1, scalar @sizes);
my $offset = 6 + 16 * @sizes;
for my $i (0 .. $#sizes) {
    my $side = $sizes[$i] >= 256 ? 0 : $sizes[$i];
    $file .= pack('CCCCvvVV', $side, $side, 0, 0, 1, 32, length $images[$i], $offset);
    $offset += length $images[$i];
}
$file .= join('', @images);
open(my $out, '>:raw', "$output.tmp") or die "$output: $!\n";
print $out $file;
close $out or die "$output: $!\n";
rename "$output.tmp", $output or die "$output: $!\n";
