"""The detector network: a causal dilated convolution trunk and a one-layer head.

The engine runs exactly this network frame by frame; its weights are exported
in PyTorch's layout ([out][in][k], then bias).
"""

import torch.nn.functional as F
from torch import nn

N_MELS = 40
WIDTH = 64
KERNEL = 3
TRUNK_DILATIONS = (2, 4, 8, 16)
HEAD_DILATION = 32
RECEPTIVE_FIELD = 1 + (KERNEL - 1) * (1 + sum(TRUNK_DILATIONS) + HEAD_DILATION)


class CausalConv(nn.Conv1d):
    def __init__(self, cin, cout, dilation):
        super().__init__(cin, cout, KERNEL, dilation=dilation)
        self.left = (KERNEL - 1) * dilation

    def forward(self, x):
        return super().forward(F.pad(x, (self.left, 0)))


class Trunk(nn.Module):
    """Shared layers; its output per frame is the embedding used for enrolment."""

    def __init__(self):
        super().__init__()
        self.conv1 = CausalConv(N_MELS, WIDTH, 1)
        self.convs = nn.ModuleList(CausalConv(WIDTH, WIDTH, d) for d in TRUNK_DILATIONS)

    def forward(self, x):  # x: batch x 40 x frames
        h = F.relu(self.conv1(x))
        for conv in self.convs:
            h = h + F.relu(conv(h))
        return h


class Head(nn.Module):
    def __init__(self):
        super().__init__()
        self.conv = CausalConv(WIDTH, WIDTH, HEAD_DILATION)
        self.out = nn.Linear(WIDTH, 1)

    def forward(self, h):
        g = h + F.relu(self.conv(h))
        return self.out(g.transpose(1, 2)).squeeze(-1)  # batch x frames


class Detector(nn.Module):
    def __init__(self):
        super().__init__()
        self.trunk = Trunk()
        self.head = Head()

    def forward(self, x):
        return self.head(self.trunk(x))
