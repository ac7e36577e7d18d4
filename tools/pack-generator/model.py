"""The detector network: a causal dilated convolution trunk and a one-layer head.

The engine runs exactly this network frame by frame; its weights are exported
in PyTorch's layout ([out][in][k], then bias). The width and the dilations are
parameters (the engine reads them from the images); the defaults are the shape
of the shipped packs.
"""

import torch.nn.functional as F
from torch import nn

N_MELS = 40
KERNEL = 3
WIDTH = 64
TRUNK_DILATIONS = (1, 2, 4, 8, 16)  # the first layer's included
HEAD_DILATION = 32
# What the engine accepts (docs/model-formats.md).
MAX_TRUNK_LAYERS = 8
MIN_WIDTH, MAX_WIDTH = 8, 256
MAX_RECEPTIVE_FIELD = 1024
MAX_IMAGE_BYTES = 4 * 1024 * 1024  # an LPE package holds the trunk and the head


def receptive_field(trunk_dilations=TRUNK_DILATIONS, head_dilation=HEAD_DILATION):
    """Frames one logit depends on, its own included."""
    return 1 + (KERNEL - 1) * (sum(trunk_dilations) + head_dilation)


def weight_count(width, trunk_layers):
    """Weights and biases of the trunk and the head."""
    conv = KERNEL * width * width + width
    return KERNEL * N_MELS * width + width + (trunk_layers - 1) * conv + conv + width + 1


def check_shape(width, trunk_dilations, head_dilation):
    """Raises ValueError for a shape the engine would refuse."""
    if not MIN_WIDTH <= width <= MAX_WIDTH:
        raise ValueError(f"width {width} outside {MIN_WIDTH}..{MAX_WIDTH}")
    if not 1 <= len(trunk_dilations) <= MAX_TRUNK_LAYERS:
        raise ValueError(f"{len(trunk_dilations)} trunk layers, not 1..{MAX_TRUNK_LAYERS}")
    if min(trunk_dilations) < 1 or head_dilation < 1:
        raise ValueError("dilations must be at least 1")
    rf = receptive_field(trunk_dilations, head_dilation)
    if rf > MAX_RECEPTIVE_FIELD:
        raise ValueError(f"receptive field {rf} frames exceeds {MAX_RECEPTIVE_FIELD}")
    # The package also holds the front end and constants: a few kilobytes are kept for them.
    weights = weight_count(width, len(trunk_dilations))
    if 4 * weights > MAX_IMAGE_BYTES - 16384:
        raise ValueError(f"{weights} weights would not fit the engine's {MAX_IMAGE_BYTES} byte package")


class CausalConv(nn.Conv1d):
    def __init__(self, cin, cout, dilation):
        super().__init__(cin, cout, KERNEL, dilation=dilation)
        self.left = (KERNEL - 1) * dilation

    def forward(self, x):
        return super().forward(F.pad(x, (self.left, 0)))


class Trunk(nn.Module):
    """Shared layers; its output per frame is the embedding used for enrolment."""

    def __init__(self, width=WIDTH, dilations=TRUNK_DILATIONS):
        super().__init__()
        self.conv1 = CausalConv(N_MELS, width, dilations[0])
        self.convs = nn.ModuleList(CausalConv(width, width, d) for d in dilations[1:])

    def forward(self, x):  # x: batch x 40 x frames
        h = F.relu(self.conv1(x))
        for conv in self.convs:
            h = h + F.relu(conv(h))
        return h


class Head(nn.Module):
    def __init__(self, width=WIDTH, dilation=HEAD_DILATION):
        super().__init__()
        self.conv = CausalConv(width, width, dilation)
        self.out = nn.Linear(width, 1)

    def forward(self, h):
        g = h + F.relu(self.conv(h))
        return self.out(g.transpose(1, 2)).squeeze(-1)  # batch x frames


class Detector(nn.Module):
    def __init__(self, width=WIDTH, trunk_dilations=TRUNK_DILATIONS, head_dilation=HEAD_DILATION):
        super().__init__()
        trunk_dilations = tuple(int(d) for d in trunk_dilations)
        check_shape(width, trunk_dilations, head_dilation)
        self.width = width
        self.trunk_dilations = trunk_dilations
        self.head_dilation = head_dilation
        self.receptive_field = receptive_field(trunk_dilations, head_dilation)
        self.trunk = Trunk(width, trunk_dilations)
        self.head = Head(width, head_dilation)

    def forward(self, x):
        return self.head(self.trunk(x))
