// Weights for the evaluation test; tests/botlib/data/fuzzy_weight_model.py computes the expected table.
weight "flat" { return 5; }

weight "ramp"
{
	switch(3)
	{
		case 0: return 0;
		case 10: return 100;
		default: return 200;
	}
}

weight "nested"
{
	switch(1)
	{
		case 20:
		{
			switch(2)
			{
				case 5: return 10;
				case 15: return balance(40, 30, 50);
				default: return 70;
			}
		}
		case 60: return 300;
		case 100: return 120;
		default: return 10;
	}
}

weight "nodefault" switch(4) { case 7: return 3; case 9: return -4; }
